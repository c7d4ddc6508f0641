#include "KitFolder.h"

#include <windows.h>

#include "Files.h"
#include "Paths.h"

namespace testenv {

const wchar_t kLauncherName[] = L"Stagehand.exe";
const wchar_t kPackageName[] = L"Orvane(R) Tavi.msi";
const wchar_t* const kKitPrograms[4] = {kLauncherName, L"Quillmark.dll", L"Sweeper32.exe", L"Sweeper64.exe"};

namespace {

const wchar_t kRecordEnding[] = L".log";
const size_t kStampLength = 12;  // "hh:mm:ss:mmm"

} // namespace

std::wstring MakeKit(const std::wstring& folder, const std::wstring& from, const std::wstring& launcherName,
                     Companions companions) {
    // TempDir empties its folder on each call, so a second MakeKit in the same test wipes the
    // first kit.
    std::wstring kit = TempDir() + L"\\" + folder;
    MakeDirs(kit);
    CopyFileTo(from + L"\\" + kLauncherName, kit + L"\\" + launcherName);
    for (const wchar_t* program : kKitPrograms) {
        std::wstring source = from + L"\\" + program;
        // Compares addresses, not text: the first entry is the kLauncherName array itself, which
        // was copied above under launcherName.
        if (program == kLauncherName || (companions == Companions::WhereBuilt && !Exists(source)))
            continue;
        CopyFileTo(source, kit + L"\\" + program);
    }
    return kit;
}

bool PutPackage(const std::wstring& kit, const std::wstring& architecture, const std::wstring& package) {
    return CopyFileTo(package, kit + L"\\" + architecture + L"\\" + kPackageName);
}

bool PutStandIn(const std::wstring& standIn, const std::wstring& path) { return CopyFileTo(standIn, path); }

std::string StandInRecord(const std::wstring& path) { return ReadFile(path + kRecordEnding); }

std::string ArgumentsRecorded(const std::string& record) {
    // "12:34:56:789 /quiet" gives " /quiet", the space kept; a record shorter than a stamp comes
    // back whole.
    return record.size() < kStampLength ? record : record.substr(kStampLength);
}

void RemoveStandIn(const std::wstring& path) {
    DeleteFileW(path.c_str());
    DeleteFileW((path + kRecordEnding).c_str());
}

} // namespace testenv
