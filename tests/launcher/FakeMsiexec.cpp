#include <windows.h>

#include <string>

// Pretends to be msiexec.exe. Planted beside the launcher, it only records that it ran and
// returns 42. Put in place of the system's msiexec.exe, it plays a failed installation as the
// Windows Installer logs one: given a logging option ("/l..." and a path), it writes a verbose
// log there (added to what the file holds when the option has a "+"), as 8-bit text or, with the
// property KIT_STAND_IN_LOG=utf16, as UTF-16LE with a byte-order mark (KIT_STAND_IN_LOG=none: no
// log, as an installer that fails before it logs); it returns 1603, or the code given as
// KIT_STAND_IN_EXIT=<code>.

namespace {

const wchar_t kRanMarker[] = L"planted-msiexec-ran.txt";
const wchar_t kUtf16Property[] = L"KIT_STAND_IN_LOG=utf16";
const wchar_t kNoLogProperty[] = L"KIT_STAND_IN_LOG=none";
const wchar_t kExitProperty[] = L"KIT_STAND_IN_EXIT=";
const int kPlantedExit = 42;
const int kFailedExit = 1603;

// What Windows writes when InstallFiles fails inside the installation, with a line too long for
// the unified log, characters that must not reach it as they are and printf conversions.
const char* const kLog[] = {
    "=== Verbose logging started: 1/3/2027  9:15:03  Build type: SHIP UNICODE 5.00.10011.00  Calling process: "
    "C:\\windows\\system32\\msiexec.exe ===",
    "MSI (c) (1C:20) [09:15:03:120]: Resetting cached policy values",
    "MSI (c) (1C:20) [09:15:03:121]: Machine policy value 'Debug' is 0",
    "Action start 9:15:04: INSTALL.",
    "Action start 9:15:04: CostInitialize.",
    "MSI (s) (A0:B4) [09:15:04:200]: Note: 1: 2205 2:  3: Error ",
    "Action ended 9:15:04: CostInitialize. Return value 1.",
    "Action start 9:15:05: InstallFiles.",
    "MSI (s) (A0:B4) [09:15:05:300]: Executing op: FileCopy(SourceName=TaviApp.exe,DestName=TaviApp.exe)",
    "MSI (s) (A0:B4) [09:15:05:301]: File: C:\\Program Files\\Orvane Tavi\\TaviApp.exe;\tTo be installed; %s%n%x",
    "MSI (s) (A0:B4) [09:15:05:310]: Note: 1: 1309 2: 5 3: C:\\kit\\x64\\TaviApp.exe ",
    "Error 1309. Error reading from file: C:\\kit\\x64\\TaviApp.exe. Verify that the file exists and that you can "
    "access it.",
    "@LONG@",
    "Action ended 9:15:06: InstallFiles. Return value 3.",
    "Action ended 9:15:06: INSTALL. Return value 3.",
    "MSI (s) (A0:B4) [09:15:07:000]: Note: 1: 1725 ",
    "MSI (s) (A0:B4) [09:15:07:010]: Product: Orvane(R) Tavi -- Installation failed.",
    "Property(S): ProductName = Orvane(R) Tavi",
    "MSI (s) (A0:B4) [09:15:07:020]: Windows Installer installed the product. Product Name: Orvane(R) Tavi. "
    "Installation success or error status: 1603.",
    "=== Verbose logging stopped: 1/3/2027  9:15:07 ===",
};

std::wstring OwnFolder() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    while (length > 0 && path[length - 1] != L'\\')
        --length;
    return std::wstring(path, length);
}

void RecordRun() {
    HANDLE marker = CreateFileW((OwnFolder() + kRanMarker).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                nullptr);
    if (marker != INVALID_HANDLE_VALUE)
        CloseHandle(marker);
}

bool IsSystemInstaller() {
    wchar_t system[MAX_PATH];
    UINT length = GetSystemDirectoryW(system, MAX_PATH);
    return length > 0 && length < MAX_PATH && lstrcmpiW((std::wstring(system) + L"\\").c_str(), OwnFolder().c_str()) == 0;
}

// The word after the first word that begins with "/l" or "-l", without its quotes; `appends`
// tells whether that option asks to add to the file ("+").
std::wstring LogPath(const std::wstring& commandLine, bool& appends) {
    appends = false;
    bool after = false;
    size_t at = 0;
    while (at < commandLine.size()) {
        if (commandLine[at] == L' ') {
            ++at;
            continue;
        }
        size_t end = at;
        bool quoted = false;
        while (end < commandLine.size() && (quoted || commandLine[end] != L' ')) {
            quoted = commandLine[end] == L'"' ? !quoted : quoted;
            ++end;
        }
        std::wstring word = commandLine.substr(at, end - at);
        at = end;
        if (after) {
            if (word.size() >= 2 && word[0] == L'"' && word[word.size() - 1] == L'"')
                word = word.substr(1, word.size() - 2);
            return word;
        }
        after = word.size() >= 2 && (word[0] == L'/' || word[0] == L'-') && (word[1] == L'l' || word[1] == L'L');
        appends = after && word.find(L'+') != std::wstring::npos;
    }
    return std::wstring();
}

void WriteLog(const std::wstring& path, bool utf16, bool append) {
    std::string text;
    for (const char* line : kLog) {
        std::string each = line;
        if (each == "@LONG@")
            each = "MSI (s) (A0:B4) [09:15:05:400]: Note: 1: 2262 2: " + std::string(3000, 'L') + " 3: -2147287038 ";
        text += each + "\r\n";
    }
    std::string bytes = text;
    if (utf16) {
        bytes = "\xFF\xFE";
        for (unsigned char c : text) {
            bytes += static_cast<char>(c);
            bytes += '\0';
        }
        // One character that 8 bits cannot hold, in the failed action: U+0416.
        std::string zhe = std::string("T\0o\0 \0b\0e\0", 10);
        size_t at = bytes.find(zhe);
        if (at != std::string::npos)
            bytes.replace(at, 2, std::string("\x16\x04", 2));
    }
    HANDLE file = CreateFileW(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              append ? OPEN_ALWAYS : CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    RecordRun();
    if (!IsSystemInstaller())
        return kPlantedExit;
    std::wstring commandLine = GetCommandLineW();
    bool appends = false;
    std::wstring path = LogPath(commandLine, appends);
    if (!path.empty() && commandLine.find(kNoLogProperty) == std::wstring::npos)
        WriteLog(path, commandLine.find(kUtf16Property) != std::wstring::npos, appends);
    size_t exitAt = commandLine.find(kExitProperty);
    if (exitAt == std::wstring::npos)
        return kFailedExit;
    return _wtoi(commandLine.c_str() + exitAt + lstrlenW(kExitProperty));
}
