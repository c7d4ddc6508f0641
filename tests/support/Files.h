#pragma once

#include <string>
#include <vector>

struct _SYSTEMTIME;  // SYSTEMTIME, without <windows.h>

// Files and folders as the tests make and read them. Steps of a test's set-up that fail report a
// problem (see Harness.h) and return false.
namespace testenv {

bool Exists(const std::wstring& path);
void MakeDirs(const std::wstring& path);
bool WriteFile(const std::wstring& path, const std::string& bytes);  // makes the folders too
std::string ReadFile(const std::wstring& path);  // empty when the file cannot be read
std::string ReadFileFrom(const std::wstring& path, unsigned long long offset);
std::vector<std::string> ReadLines(const std::wstring& path);  // lines ending in CR LF
unsigned long long FileSize(const std::wstring& path);  // 0 when the file cannot be read
bool CopyFileTo(const std::wstring& from, const std::wstring& to);  // makes the folders too
// Removes a tree without following links; for tests' own clean-up.
void RemoveTree(const std::wstring& path);
// Names of the files in a folder that match a pattern such as L"TaviSetupLog.*.txt", sorted.
std::vector<std::wstring> ListFiles(const std::wstring& folder, const std::wstring& pattern);

// The log files of a pattern in the local application data folder, where the kit writes them.
std::vector<std::wstring> Logs(const std::wstring& pattern);  // full paths, sorted by name
unsigned long long RemoveLogs(const std::wstring& pattern);   // the bytes the files held
// The lines of the one log of the pattern; a problem unless there is exactly one.
std::vector<std::string> OnlyLog(const std::wstring& pattern);
std::wstring OnlyLogPath(const std::wstring& pattern);  // empty unless there is exactly one
// The name a logger gives its file at the local time `seconds` after `from`:
// "<stem>.<yyyymmdd>.<hhmmss>.txt".
std::wstring DatedLogName(const std::wstring& stem, const _SYSTEMTIME& from, int seconds);

} // namespace testenv
