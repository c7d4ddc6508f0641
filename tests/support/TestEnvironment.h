#pragma once

// Texts, paths and files of the tests: the everyday part of the support library.
#include "Files.h"
#include "Paths.h"
#include "Text.h"
