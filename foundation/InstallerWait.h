#pragma once

namespace qor {

// The Windows Installer runs one installation at a time and holds its execution mutex while it
// does. The kit changes the installer's registry and starts installations itself, so it first
// waits for the mutex to be free, as deployment tools do.

// Waits while another installation holds the mutex, at most the wait limit in all. Logs when
// it starts waiting and when it goes on; when the limit runs out it logs `stillBusyLine` (a
// format taking the limit in seconds) and returns false. True when the installer is free (at
// once, after waiting, or when its mutex cannot be seen at all).
bool WaitUntilInstallerFree(const wchar_t* stillBusyLine);

// What a preview says in place of waiting: one line when an installation is in progress now.
void PreviewInstallerWait();

// The wait limit of 600 s, for test builds of the kit's programs that must see it run out. The
// shipped programs never call it.
void SetInstallerWaitLimitForTests(int seconds);

} // namespace qor
