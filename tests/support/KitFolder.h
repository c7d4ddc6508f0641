#pragma once

#include <string>

// A setup folder as the tests assemble it: the kit's programs copied from a build's folder, the
// packages under their architecture's folder, stand-ins for the runtime packages.
namespace testenv {

extern const wchar_t kLauncherName[];  // Stagehand.exe
extern const wchar_t kPackageName[];   // Orvane(R) Tavi.msi, under x86\ or x64\ of the folder
extern const wchar_t* const kKitPrograms[4];  // the launcher first, then its companions

enum class Companions { Required, WhereBuilt };

// Makes <temp>\<folder> (see TempDir) with the kit's programs from `from`, the launcher named
// `launcherName`. Companions::WhereBuilt leaves out the companions that `from` lacks (a build tree
// of one architecture has no Sweeper64.exe of its own); a missing required program is a problem.
std::wstring MakeKit(const std::wstring& folder, const std::wstring& from,
                     const std::wstring& launcherName = kLauncherName, Companions companions = Companions::Required);
// <kit>\<architecture>\Orvane(R) Tavi.msi; the architecture is L"x86" or L"x64".
bool PutPackage(const std::wstring& kit, const std::wstring& architecture, const std::wstring& package);

// The runtime-package stand-in (demo/RuntimePackageStandIn.cpp) records each of its runs in
// "<its path>.log", one line "hh:mm:ss:mmm <arguments>" a run; the record is empty while it has
// not run.
bool PutStandIn(const std::wstring& standIn, const std::wstring& path);
std::string StandInRecord(const std::wstring& path);
// What a record holds after its first time stamp: the arguments of its run and the line's end.
std::string ArgumentsRecorded(const std::string& record);
// Deletes the stand-in at `path` and its record.
void RemoveStandIn(const std::wstring& path);

} // namespace testenv
