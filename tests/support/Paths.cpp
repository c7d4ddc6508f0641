/*
 * Turns environment variables, shell folders and the running program's own location into the paths
 * that tests use. The build's folders all pass through FolderOf, so an unset variable is reported
 * there once for every function built on it. The functions that ask Windows return an empty string
 * on failure, except SystemProgram and TempDir, which go on to append a name. TempDir also changes
 * the disk: it clears and remakes its folder.
 */
#include "Paths.h"

#include <windows.h>
#include <shlobj.h>

#include "Files.h"
#include "Harness.h"
#include "Text.h"

namespace testenv {

namespace {

// Windows limits a variable's value to 32,767 characters, so with the terminator this holds the
// longest one.
const DWORD kEnvCapacity = 32768;
const wchar_t kTempStem[] = L"kittest";

// CoTaskMemFree for the folder path the shell hands out.
class ShellPath {
public:
    ShellPath() : path_(nullptr) {}
    // Freeing a null pointer does nothing, so a failed call needs no special case.
    ~ShellPath() { CoTaskMemFree(path_); }
    PWSTR* Out() { return &path_; }
    std::wstring Text() const { return path_ ? std::wstring(path_) : std::wstring(); }

private:
    // Declared without a body to forbid copying: two copies would free the same path twice.
    ShellPath(const ShellPath&);
    ShellPath& operator=(const ShellPath&);
    PWSTR path_;
};

} // namespace

std::wstring Env(const wchar_t* name) {
    std::wstring value(kEnvCapacity, L'\0');
    DWORD length = GetEnvironmentVariableW(name, &value[0], kEnvCapacity);
    // Zero also comes back for a variable set to nothing, so such a variable counts as not set.
    if (length == 0 || length >= kEnvCapacity)
        return std::wstring();
    value.resize(length);
    return value;
}

std::wstring FolderOf(const wchar_t* variable) {
    std::wstring folder = Env(variable);
    if (folder.empty())
        ReportProblem("environment variable not set: " + Narrow(variable));
    return folder;
}

std::wstring PathUnder(const wchar_t* variable, const std::wstring& name) { return FolderOf(variable) + L"\\" + name; }

std::wstring BinFolder() { return FolderOf(L"KIT_BIN_DIR"); }
std::wstring BinPath(const std::wstring& fileName) { return PathUnder(L"KIT_BIN_DIR", fileName); }
std::wstring FixturePath(const std::wstring& fileName) { return PathUnder(L"KIT_FIXTURE_DIR", fileName); }
std::wstring SourcePath(const std::wstring& relative) { return PathUnder(L"KIT_SOURCE_DIR", relative); }

// The folder's place in the profile, as the kit asks for it: a test may point the user's
// "User Shell Folders" value elsewhere, and the kit must not follow.
std::wstring LocalAppData() {
    ShellPath path;
    // KF_FLAG_DEFAULT_PATH ignores a redirected folder, KF_FLAG_NOT_PARENT_RELATIVE ignores a
    // redirected parent, and KF_FLAG_CREATE makes the folder if it is missing.
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData,
                                    KF_FLAG_CREATE | KF_FLAG_DEFAULT_PATH | KF_FLAG_NOT_PARENT_RELATIVE, nullptr,
                                    path.Out())))
        return std::wstring();
    return path.Text();
}

std::wstring ProgramData() {
    ShellPath path;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, path.Out())))
        return std::wstring();
    return path.Text();
}

std::wstring ProgramPath() {
    wchar_t path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A path that does not fit is cut off and reported as MAX_PATH long; it becomes empty here
    // rather than a wrong path.
    return std::wstring(path, length < MAX_PATH ? length : 0);
}

std::wstring ProgramFolder() {
    std::wstring path = ProgramPath();
    size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring SystemProgram(const std::wstring& fileName) {
    wchar_t folder[MAX_PATH] = {};
    UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, length < MAX_PATH ? length : 0) + L"\\" + fileName;
}

std::wstring TempDir() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    std::wstring name = kTempStem;
    std::wstring test = Widen(CurrentTestName());
    if (!test.empty())
        name += L"_" + test;
    // Separators in a test's name would make nested folders: "Log/Header" becomes
    // kittest_Log_Header.
    for (wchar_t& c : name)
        if (c == L'/' || c == L'\\')
            c = L'_';
    // No backslash is added, since GetTempPathW ends its path with one.
    std::wstring folder = std::wstring(base) + name;
    // Whatever an earlier run or an earlier call in this test left goes first. Call once and keep
    // the path, or the files made in between are lost.
    RemoveTree(folder);
    MakeDirs(folder);
    return folder;
}

} // namespace testenv
