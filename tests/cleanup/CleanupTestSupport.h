#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Helpers of the cleanup tests: what the logger wrote, registry seeds, product folders.
namespace cleanuptest {

// The message texts of log lines ("12:00:00:000,[t:0x1C] : <indent>text [L=5][M=...]" gives
// "text"), in file order.
std::vector<std::string> MessagesOf(const std::string& logText);

// What this test process logs from now on (its own Sweeper.<date>.<time>.txt).
class OwnLog {
public:
    OwnLog();                                   // remembers where the file ends now
    std::vector<std::string> Messages() const;  // messages written since

private:
    std::wstring file_;
    size_t start_;
};

// The logs of a cleanup tool run as a child: found by the program path in their header block.
void RemoveRunLogs(const std::wstring& program);
// The messages of the program's last run, header block excluded, only the lines of its thread.
std::vector<std::string> LastRunMessages(const std::wstring& program);
// The build version its log header shows ("Tavi Build Version # x").
std::string LastRunBuildVersion(const std::wstring& program);

bool Contains(const std::vector<std::string>& lines, const std::string& line);
int IndexOf(const std::vector<std::string>& lines, const std::string& line);

// Registry under HKEY_LOCAL_MACHINE.
void SetString(const std::wstring& key, const std::wstring& name, const std::wstring& value);
void SetValue(const std::wstring& key, const std::wstring& name, DWORD type, const void* data, DWORD size);
void MakeKey(const std::wstring& key);
bool KeyExists(const std::wstring& key);
bool ValueExists(const std::wstring& key, const std::wstring& name);
void DeleteKey(const std::wstring& key);  // with its whole tree; missing keys are fine
int SubKeyCount(const std::wstring& key);
int ValueCount(const std::wstring& key);

// The Windows Installer's packed form of a braced GUID.
std::wstring Packed(const std::wstring& guid);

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

// Fixed places of the cleanup.
extern const wchar_t kProductsKey[];
extern const wchar_t kAdvertisedKey[];
extern const wchar_t kClassesUpgradeKey[];
extern const wchar_t kInstallerUpgradeKey[];
extern const wchar_t kComponentsKey[];
extern const wchar_t kFeaturesKey[];
extern const wchar_t kUninstallKey[];
extern const wchar_t kWow64UninstallKey[];
extern const wchar_t* const kAppExeLocations[4];
extern const wchar_t* const kProductFolders[22];

// Removes every product folder and shortcut and the folders the tests made around them, so that
// a test starts and ends with none.
void RemoveAllProductFolders();
// Puts a TaviApp.exe fixture ("2.1.39.0", "none", ...) at one of the four locations (1 to 4).
void PlaceApp(int location, const std::wstring& fixtureFolder);

// The narrow form of a wide text, for comparing with log lines.
std::string N(const std::wstring& text);

} // namespace cleanuptest
