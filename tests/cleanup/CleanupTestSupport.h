#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Helpers of the cleanup tests: what the logger wrote, product registrations, TaviApp.exe
// fixtures.
namespace cleanuptest {

// What this test process logs from now on (its own Sweeper.<date>.<time>.txt).
class OwnLog {
public:
    OwnLog();                                   // remembers where the file ends now
    std::vector<std::string> Messages() const;  // messages written since

private:
    std::wstring file_;
    unsigned long long start_;
};

// The logs of a cleanup tool run as a child: found by the program path in their header block.
void RemoveRunLogs(const std::wstring& program);
// The messages of the program's last run, header block excluded, only the lines of its thread.
std::vector<std::string> LastRunMessages(const std::wstring& program);
// The build version its log header shows ("Tavi Build Version # x").
std::string LastRunBuildVersion(const std::wstring& program);

int IndexOf(const std::vector<std::string>& lines, const std::string& line);  // -1: not there

// One product registered as the Windows Installer and Add/Remove Programs keep it: per-machine
// product key with InstallProperties, advertised product key, upgrade code values (when it
// belongs to the product's upgrade code), one component's client value, feature key, Uninstall
// entry named by the braced code.
struct Registration {
    std::wstring productCode;    // braced
    std::wstring name;           // DisplayName and ProductName
    const wchar_t* version;      // DisplayVersion; null: the value is missing
    std::wstring componentCode;  // braced
    bool underProductUpgradeCode;
};
void Register(const Registration& registration);
void Unregister(const Registration& registration);  // every place, with its component key
// The places where the registration is found now, by name.
std::vector<std::string> PlacesOf(const Registration& registration);
// The places Register writes for it.
std::vector<std::string> AllPlacesOf(const Registration& registration);

// Puts a TaviApp.exe fixture ("2.1.39.0", "none", ...) at one of the four locations (1 to 4).
void PlaceApp(int location, const std::wstring& fixtureFolder);

// The narrow form of a wide text, for comparing with log lines.
std::string N(const std::wstring& text);

} // namespace cleanuptest
