#pragma once

// The compile time the log header shows. The kit's programs link the tree's own (BuildDate.cpp:
// the source date of the build); other programs a fixed one (FixedBuildDate.cpp), so that a new
// source date relinks the kit's programs and not every test program.
const wchar_t* BuildDate();
const wchar_t* BuildTime();
