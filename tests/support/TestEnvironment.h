#pragma once

#include <string>
#include <vector>

// Paths and small file and registry helpers shared by the tests. Paths are Windows paths as the
// test programs see them under Wine.
namespace testenv {

std::wstring Env(const wchar_t* name);
std::wstring BinPath(const std::wstring& fileName);       // a built program or library
std::wstring FixturePath(const std::wstring& fileName);   // a built fixture (MSI packages, ...)
std::wstring SourcePath(const std::wstring& relative);    // a file of the checkout
std::wstring LocalAppData();
std::wstring TempDir();                                   // a fresh, empty folder of this test

bool Exists(const std::wstring& path);
void MakeDirs(const std::wstring& path);
void WriteFile(const std::wstring& path, const std::string& bytes);
std::string ReadFile(const std::wstring& path);
void CopyFileTo(const std::wstring& from, const std::wstring& to);
// Removes a tree without following links; for tests' own clean-up.
void RemoveTree(const std::wstring& path);
// Names of the files in a folder that match a pattern such as L"TaviSetupLog.*.txt".
std::vector<std::wstring> ListFiles(const std::wstring& folder, const std::wstring& pattern);

std::vector<std::string> SplitLines(const std::string& text);  // on CR LF

std::string Narrow(const std::wstring& text);  // bytes of the characters up to 255
std::wstring Widen(const std::string& text);

} // namespace testenv
