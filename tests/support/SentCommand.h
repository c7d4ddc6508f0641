#pragma once

#include <string>
#include <vector>

// The installer command as the launcher sends it: the command its switches build, and, unless
// the "/v" parameters hold a logging option, the verbose log it adds beside the run's unified log.
namespace testenv {

// "<unified log less .txt>.msi.log".
std::wstring InstallerLogOf(const std::wstring& unifiedLog);
// `built` with " /l*v \"<installer log>\"" added.
std::wstring WithInstallerLog(const std::wstring& built, const std::wstring& installerLog);
// `sent` less the option added for a "TaviSetupLog.<date>.<time>[.<n>].msi.log" in the local
// application data folder; empty when it carries no such option.
std::wstring BuiltPartOf(const std::wstring& sent);
// How many of the texts are `built` with the option added.
size_t CountSent(const std::vector<std::wstring>& texts, const std::wstring& built);

} // namespace testenv
