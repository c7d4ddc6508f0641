#include <windows.h>

// The planted-library test's control: a program that imports version.dll at load time, as a
// program open to a planted copy does, and asks it for the size of its own version resource.
// Beside a plant, with the search beside the program first, this call must reach the plant; if
// it does not, the test's set-up cannot show a plant being used at all. Exit code 0 once the call
// was made (this program has no version resource: the answer does not matter).

int main() {
    wchar_t self[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length == MAX_PATH)
        return 2;
    DWORD handle = 0;
    GetFileVersionInfoSizeW(self, &handle);
    return 0;
}
