#pragma once

#include <string>

// Where the tests find things. Paths are Windows paths as the test programs see them under Wine;
// the build's folders come in environment variables that CTest sets (KIT_BIN_DIR, ...).
namespace testenv {

std::wstring Env(const wchar_t* name);  // empty when not set
// The folder a variable names; a problem is reported when the variable is not set.
std::wstring FolderOf(const wchar_t* variable);
std::wstring PathUnder(const wchar_t* variable, const std::wstring& name);  // <folder>\<name>
std::wstring BinFolder();                                  // the built programs and libraries
std::wstring BinPath(const std::wstring& fileName);       // a built program or library
std::wstring FixturePath(const std::wstring& fileName);   // a built fixture (MSI packages, ...)
std::wstring SourcePath(const std::wstring& relative);    // a file of the checkout

std::wstring LocalAppData();  // where the kit's programs write their logs
std::wstring ProgramData();   // the machine's program data folder: the cleanup tool's undo files
std::wstring ProgramPath();   // this program's file
std::wstring ProgramFolder();  // the folder of this program's file
std::wstring SystemProgram(const std::wstring& fileName);  // <system folder>\<fileName>

// A fresh, empty folder in the temporary folder, named after the running test.
std::wstring TempDir();

} // namespace testenv
