#pragma once

#include <stddef.h>

// What a line shows in place of a character or byte it cannot hold.
const char kLogSubstitute = '?';

// Puts kLogSubstitute in place of every NUL, CR and LF among the `count` bytes: a text that
// reaches a log from outside (a registry value, a client's message) can then neither cut its
// line nor start a forged one.
void ShowLineBreakers(char* bytes, size_t count);
