#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LauncherKit.h"
#include "Owners.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

// Runs on a real (virtual) X display: the box of "/?" appears, is read and closed like a user
// would close it.

namespace {

const wchar_t kCaption[] = L"Orvane(R) Tavi";
const DWORD kLookMs = 200;
// How long the box and the launcher's end are waited for: a patience, not a time limit. The 32-bit
// launcher takes seconds to start under the emulator, more on a loaded machine, and a slow start
// is no fault of the box.
const DWORD kBoxPatienceMs = 300000;
const wchar_t kHelpText[] =
    L"Supported Cmd line parameters: \n"
    L" /s\tHide initialization dialog \n"
    L" /s /v/qn\tSilent install mode \n"
    L" /V\"parm\"\tPass parameters to MsiExec \n"
    L" /x\tUninstall";

struct BoxContents {
    std::vector<std::wstring> buttons;
    std::vector<std::wstring> texts;
    bool hasIcon = false;
};

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring TextOf(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM parameter) {
    BoxContents* box = reinterpret_cast<BoxContents*>(parameter);
    std::wstring kind = ClassOf(child);
    if (kind == L"Button" && IsWindowVisible(child))
        box->buttons.push_back(TextOf(child));
    else if (kind == L"Static") {
        if (SendMessageW(child, STM_GETICON, 0, 0) != 0)
            box->hasIcon = true;
        else if (!TextOf(child).empty())
            box->texts.push_back(TextOf(child));
    }
    return TRUE;
}

HWND WaitForBox(DWORD timeoutMs) {
    HWND box = nullptr;
    testenv::WaitUntil([&] { return (box = FindWindowW(nullptr, kCaption)) != nullptr; }, timeoutMs, kLookMs);
    return box;
}

} // namespace

TEST(HelpBox, ShowsTheFiveLinesWithAnOkButtonAndExitsWithZeroWhenClosed) {
    std::wstring kit = launchertest::MakeKit(L"kit");
    testenv::HandleOwner launcher(testenv::StartChild(kit + L"\\Stagehand.exe", L"/?"));
    ASSERT_TRUE(launcher.IsValid());

    HWND box = WaitForBox(kBoxPatienceMs);
    ASSERT_NE(box, nullptr) << "no window captioned Orvane(R) Tavi appeared";
    BoxContents contents;
    EnumChildWindows(box, CollectChild, reinterpret_cast<LPARAM>(&contents));
    ASSERT_EQ(contents.buttons.size(), 1u);
    EXPECT_EQ(contents.buttons[0], L"OK");
    ASSERT_EQ(contents.texts.size(), 1u);
    EXPECT_EQ(contents.texts[0], kHelpText);
    EXPECT_TRUE(contents.hasIcon) << "the box shows no icon";

    // Nothing else happens while the box is open.
    EXPECT_EQ(WaitForSingleObject(launcher.Get(), 500), static_cast<DWORD>(WAIT_TIMEOUT));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_EQ(WaitForSingleObject(launcher.Get(), kBoxPatienceMs), WAIT_OBJECT_0);
    DWORD exitCode = 0xFFFFFFFF;
    GetExitCodeProcess(launcher.Get(), &exitCode);
    EXPECT_EQ(exitCode, 0u);
}
