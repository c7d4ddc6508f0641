/*
 * Gives tests their paths, scratch folders, file access and text conversions on top of the Win32
 * calls. Locations come from environment variables or the shell, and the file writers make the
 * missing parent folders first. Set-up steps that fail are reported to GoogleTest where a check is
 * made, while lookups answer with an empty result. Paths are expected with backslashes, since the
 * folder helpers split on nothing else.
 */
#include "TestEnvironment.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

namespace testenv {

std::wstring Env(const wchar_t* name) {
    wchar_t value[32768];
    DWORD length = GetEnvironmentVariableW(name, value, 32768);
    // 0 means unset or empty; a result of the buffer's size or more means that the value did not
    // fit and the buffer must not be used.
    if (length == 0 || length >= 32768)
        return std::wstring();
    return std::wstring(value, length);
}

static std::wstring Under(const wchar_t* variable, const std::wstring& name) {
    std::wstring base = Env(variable);
    // The failure is non-fatal, so the caller still gets a path, then one that starts with a
    // backslash.
    if (base.empty())
        ADD_FAILURE() << "environment variable not set: " << Narrow(variable);
    return base + L"\\" + name;
}

std::wstring BinPath(const std::wstring& fileName) { return Under(L"KIT_BIN_DIR", fileName); }
std::wstring FixturePath(const std::wstring& fileName) { return Under(L"KIT_FIXTURE_DIR", fileName); }
std::wstring SourcePath(const std::wstring& relative) { return Under(L"KIT_SOURCE_DIR", relative); }

std::wstring LocalAppData() {
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &path)))
        result = path;
    // The shell allocates the string and the caller frees it; freeing null does nothing, so one
    // call serves success and failure.
    CoTaskMemFree(path);
    return result;
}

// Returns a fresh, empty folder named after the running test. A second call in the same test
// clears what the first one held.
std::wstring TempDir() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::wstring name = L"kittest";
    if (info) {
        name += L"_" + Widen(info->test_suite_name()) + L"_" + Widen(info->name());
        // Parameterized tests have slashes in their names, which would otherwise make subfolders:
        // Sizes/Copy.Works/0 gives kittest_Sizes_Copy_Works_0.
        for (wchar_t& c : name)
            if (c == L'/' || c == L'\\')
                c = L'_';
    }
    // GetTempPathW ends its result with a backslash, so none is added here.
    std::wstring folder = std::wstring(base) + name;
    RemoveTree(folder);
    MakeDirs(folder);
    return folder;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void MakeDirs(const std::wstring& path) {
    // Starting at index 3 skips the root of a drive path: for C:\a\b the first separator found is
    // at 4, which makes C:\a, and the call after the loop makes C:\a\b. A folder that already
    // exists just makes its call fail, which is ignored.
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryW(path.c_str(), nullptr);
}

void WriteFile(const std::wstring& path, const std::string& bytes) {
    size_t slash = path.rfind(L'\\');
    if (slash != std::wstring::npos)
        MakeDirs(path.substr(0, slash));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // ASSERT leaves only this function, and only a void function may use it; the calling test runs
    // on with a failure recorded.
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot write " << Narrow(path);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

std::string ReadFile(const std::wstring& path) {
    // Sharing read, write and delete lets a file be read while another program still has it open
    // for writing. A file that cannot be opened reads the same as an empty one.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string bytes;
    char chunk[65536];
    DWORD got = 0;
    // A successful read of 0 bytes marks the end of the file.
    while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

void CopyFileTo(const std::wstring& from, const std::wstring& to) {
    size_t slash = to.rfind(L'\\');
    if (slash != std::wstring::npos)
        MakeDirs(to.substr(0, slash));
    EXPECT_TRUE(CopyFileW(from.c_str(), to.c_str(), FALSE)) << Narrow(from) << " -> " << Narrow(to);
}

void RemoveTree(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    // A junction or directory link is not entered, or the files of its target would be deleted;
    // the branch below removes just the link.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW item;
        HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &item);
        if (search != INVALID_HANDLE_VALUE) {
            // The children go first because RemoveDirectoryW takes only an empty folder.
            do {
                std::wstring name = item.cFileName;
                if (name != L"." && name != L"..")
                    RemoveTree(path + L"\\" + name);
            } while (FindNextFileW(search, &item));
            FindClose(search);
        }
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        RemoveDirectoryW(path.c_str());
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryW(path.c_str());
    } else {
        // A read-only file cannot be deleted until the attribute is cleared.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
    }
}

// Bare names without the folder, in the order the file system gives them; empty when nothing
// matches or the folder is missing.
std::vector<std::wstring> ListFiles(const std::wstring& folder, const std::wstring& pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW item;
    HANDLE search = FindFirstFileW((folder + L"\\" + pattern).c_str(), &item);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(item.cFileName);
    } while (FindNextFileW(search, &item));
    FindClose(search);
    return names;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    // Keeps a last line that has no line end; text ending in CR LF adds no empty line.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::string Narrow(const std::wstring& text) {
    std::string bytes;
    for (wchar_t c : text)
        bytes.push_back(c <= 255 ? static_cast<char>(c) : '?');
    return bytes;
}

std::wstring Widen(const std::string& text) {
    std::wstring wide;
    for (char c : text)
        wide.push_back(static_cast<unsigned char>(c));
    return wide;
}

} // namespace testenv
