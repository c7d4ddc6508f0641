#include <windows.h>

// Stand-in for the product's main program: the kit only looks at its presence and its version.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return 0; }
