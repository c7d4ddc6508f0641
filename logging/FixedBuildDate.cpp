#include "BuildDate.h"

// The compile time of the programs that are not the kit's own (tests, tools): a fixed one, so
// that they do not change with the source date.
const wchar_t* BuildDate() { return L"Jan  1 2000"; }
const wchar_t* BuildTime() { return L"00:00:00"; }
