/*
 * Supplies the compile date and time, from the KIT_COMPILE macros when KIT_COMPILE_DATE is
 * defined.
 */
#include "BuildDate.h"

#include "KitSourceDate.h"

#ifdef KIT_COMPILE_DATE
const wchar_t* BuildDate() { return KIT_COMPILE_DATE; }
const wchar_t* BuildTime() { return KIT_COMPILE_TIME; }
#else
// The L prefix makes the joined literal wide.
const wchar_t* BuildDate() { return L"" __DATE__; }
const wchar_t* BuildTime() { return L"" __TIME__; }
#endif
