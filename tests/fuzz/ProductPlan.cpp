/*
 * Plants random product registrations, leftover entries and sometimes a program file on disk, and
 * remembers what it planted. Later it replays the cleanup's rules on a registry snapshot to work
 * out which keys and values must remain. Plant comes first and fills the registration and stray
 * lists; Expected then reads those lists together with a snapshot that already holds the planted
 * keys, and Describe prints them. The program choice is shared by all of them, because its version
 * decides which registration is in use. The destructor uses that same choice to take the placed
 * file away again, so the object has to outlive the cleanup run.
 */
#include "ProductPlan.h"

#include "CleanupAreas.h"
#include "Owners.h"

namespace {

using namespace cleanupareas;

// What may be installed: the fixture folder of a TaviApp.exe and the version the cleanup then
// works with (1.0.57.0 counts as no program; "none" has no version resource).
struct AppChoice {
    // Subfolder of the apps folder to copy from. Null only in entry 0, which the destructor and
    // Describe take to mean that nothing was placed.
    const wchar_t* fixture;
    // Empty means there is no version to match, so no registration can be in use even though a
    // file may be on disk.
    const wchar_t* version;
};
// Entry 0 must stay the no-program choice: the constructor starts there and Plant draws from entry
// 1 upward.
const AppChoice kApps[] = {
    {nullptr, L""}, {L"2.1.39.0", L"2.1.39.0"}, {L"2.0.11.0", L"2.0.11.0"}, {L"1.0.57.0", L""}, {L"none", L""},
};
// The destructor removes the last two folder levels of the chosen path, so a path that needs more
// new levels would leave folders behind. Plant draws the index with a literal 4.
const wchar_t* const kAppFolders[4] = {
    L"C:\\Program Files (x86)\\Orvane Corporation\\Orvane Tavi",
    L"C:\\Program Files\\Orvane Corporation\\Orvane Tavi",
    L"C:\\Program Files (x86)\\Orvane Corporation\\Orvane Velloran",
    L"C:\\Program Files\\Orvane Corporation\\Orvane Velloran",
};
const wchar_t kAppFile[] = L"TaviApp.exe";
// The registration that the program 2.1.39.0 has in use, in the forms its version may take.
const wchar_t* const kUsedVersions[] = {L"2.1.39", L"2.1.39.0", L"", L"2.1"};
// Plant draws below this number plus one, so 0 to 4 registrations, both included.
const int kMostRegistrations = 4;

// Gives a path in the form the image is searched by. The planting code instead passes the bare key
// path along with HKEY_LOCAL_MACHINE.
std::wstring Under(const wchar_t* key, const std::wstring& name) { return Machine(key) + L"\\" + name; }

std::wstring ProductUpgradeKey(const wchar_t* parent) {
    return std::wstring(parent) + L"\\" + kProductUpgradeCode;
}

// Looks at every entry of the image, so a tree that is not there, or was removed by an earlier
// pass, changes nothing. erase returns the next entry, which keeps the iterator valid.
void RemoveTree(RegistryImage& image, const std::wstring& tree) {
    for (auto at = image.begin(); at != image.end();)
        at = IsInTree(at->first, tree) ? image.erase(at) : std::next(at);
}

// With parent A\B, the path A\B\C qualifies because no backslash follows from index 4 on; A\B\C\D
// has one at index 5 and does not.
bool IsDirectChild(const std::wstring& path, const std::wstring& parent) {
    return path.size() > parent.size() + 1 && IsInTree(path, parent) &&
           path.find(L'\\', parent.size() + 1) == std::wstring::npos;
}

std::wstring ParentFolder(const std::wstring& path) { return path.substr(0, path.rfind(L'\\')); }

// The search starts at index 3 to step over the drive's own "C:\". Each parent must exist before
// its child can be created; levels that already exist just make the call fail, which is ignored.
void MakeFolders(const std::wstring& path) {
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryW(path.c_str(), nullptr);
}

} // namespace

// Starting at entry 0 lets the other methods and the destructor work on a plan that was never
// planted. An empty appsFolder means that no program is ever placed.
ProductPlan::ProductPlan(RandomRegistry& registry, const std::wstring& appsFolder)
    : registry_(registry), appsFolder_(appsFolder), app_(0), appLocation_(0), keptEntry_(false) {}

// Deletes from the inside out, since RemoveDirectoryW refuses a folder that still holds something.
// Folders with other content therefore stay.
ProductPlan::~ProductPlan() {
    if (!kApps[app_].fixture)
        return;
    std::wstring folder = kAppFolders[appLocation_];
    DeleteFileW((folder + L"\\" + kAppFile).c_str());
    RemoveDirectoryW(folder.c_str());  // only while empty
    RemoveDirectoryW(ParentFolder(folder).c_str());
}

// Accepts both letter cases but no braces or dashes. Planting uses it to keep real codes out of
// the stray names, and Expected uses it to decide which names may be listed.
bool ProductPlan::IsPackedCode(const std::wstring& name) {
    if (name.size() != 32)
        return false;
    for (wchar_t c : name)
        if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f')))
            return false;
    return true;
}

std::wstring ProductPlan::AppVersion() const { return kApps[app_].version; }

// A registration is in use when its DisplayVersion is empty or names the program's version:
// its dot-separated parts are the leading parts of the program's version (the versions planted
// here are plain numbers without leading zeros, so the texts of the parts can be compared).
bool ProductPlan::IsUsed(const Registration& registration) const {
    std::wstring appVersion = AppVersion();
    // A missing DisplayVersion differs from an empty one: missing means not in use, while empty
    // matches whatever program version there is.
    if (appVersion.empty() || !registration.hasVersion)
        return false;
    const std::wstring& version = registration.version;
    return version.empty() || appVersion == version ||
           (appVersion.compare(0, version.size(), version) == 0 && appVersion[version.size()] == L'.');
}

void ProductPlan::Plant() {
    FuzzRandom& random = registry_.Random();
    // With no apps folder the chance is not drawn at all, so the same seed then yields a different
    // sequence. Replaying an iteration needs the same choice of having a folder or not.
    if (!appsFolder_.empty() && random.Chance(60)) {
        app_ = static_cast<int>(random.Between(1, sizeof kApps / sizeof kApps[0] - 1));
        appLocation_ = static_cast<int>(random.Below(4));
        PlaceApp();
    }
    int count = static_cast<int>(random.Below(kMostRegistrations + 1));
    for (int i = 0; i < count; ++i) {
        Registration registration;
        registration.code = registry_.PackedCode();
        registration.uninstallName = registry_.BracedGuid();
        registration.name = kProductNames[random.Below(3)];
        // The product's name is then only a part of the display name. Expected does not look at
        // names, so such a registration follows the same rules as one with the plain name.
        if (random.Chance(30))
            registration.name = registry_.Text(12) + registration.name + registry_.Text(12);
        // The first may be the one in use; the others carry versions no program here has.
        registration.hasVersion = i == 0 || random.Chance(80);
        registration.version = i == 0 ? kUsedVersions[random.Below(4)]
                                      : L"7." + std::to_wstring(random.Below(50)) + L"." + std::to_wstring(random.Below(9));
        registration.wow64Uninstall = random.Chance(30);
        registration.inClassesUpgradeCode = random.Chance(90);
        registration.inInstallerUpgradeCode = random.Chance(90);
        registrations_.push_back(registration);
        PlantRegistration(registration);
    }
    if (random.Chance(30))
        PlantStrayEntries(kProductsKey, true, strayProducts_);
    if (random.Chance(30))
        PlantStrayEntries(kAdvertisedKey, false, strayAdvertised_);
    PlantUpgradeCodeStrays(kClassesUpgradeCodesKey);
    PlantUpgradeCodeStrays(kInstallerUpgradeCodesKey);
    if (random.Chance(25)) {
        keptEntry_ = true;
        testenv::KeyOwner entry;
        entry.Reset(registry_.MakeKey(HKEY_LOCAL_MACHINE, std::wstring(kUninstallKey) + L"\\" + kKeptUninstallEntry));
        if (entry.Get()) {
            registry_.SetText(entry.Get(), L"DisplayName", kProductNames[0]);
            // No program here has this version, yet Expected keeps the entry whenever the program
            // has a version at all. The comparison made for registrations does not apply to it.
            registry_.SetText(entry.Get(), L"DisplayVersion", L"7.0.0");
        }
    }
}

void ProductPlan::PlantRegistration(const Registration& r) {
    FuzzRandom& random = registry_.Random();
    testenv::KeyOwner key;
    key.Reset(registry_.MakeKey(HKEY_LOCAL_MACHINE, std::wstring(kProductsKey) + L"\\" + r.code + L"\\InstallProperties"));
    if (key.Get()) {
        registry_.SetText(key.Get(), L"DisplayName", r.name);
        if (r.hasVersion)
            registry_.SetText(key.Get(), L"DisplayVersion", r.version);
        registry_.PlantValues(key.Get(), 3);
    }
    // What else the installer keeps under the product goes with it.
    key.Reset(registry_.MakeKey(HKEY_LOCAL_MACHINE, std::wstring(kProductsKey) + L"\\" + r.code));
    if (key.Get() && random.Chance(40)) {
        // PlantTree takes the budget by reference and counts it down, so each call needs a fresh
        // variable.
        int budget = 8;
        registry_.PlantTree(key.Get(), 3, budget);
    }
    key.Reset(registry_.MakeKey(HKEY_LOCAL_MACHINE, std::wstring(kAdvertisedKey) + L"\\" + r.code));
    if (key.Get()) {
        registry_.SetText(key.Get(), L"ProductName", r.name);
        registry_.PlantValues(key.Get(), 3);
    }
    for (const wchar_t* parent : {kClassesUpgradeCodesKey, kInstallerUpgradeCodesKey}) {
        // Compares pointers, not text, which works because the loop runs over these very
        // constants.
        bool planted = parent == kClassesUpgradeCodesKey ? r.inClassesUpgradeCode : r.inInstallerUpgradeCode;
        // A null handle makes the check below skip this parent. All registrations share the one
        // key under each parent, and each adds a value named after its code.
        key.Reset(planted ? registry_.MakeKey(HKEY_LOCAL_MACHINE, ProductUpgradeKey(parent)) : nullptr);
        if (key.Get())
            registry_.SetText(key.Get(), r.code, L"");
    }
    // Its component, which other products may share.
    key.Reset(registry_.MakeKey(HKEY_LOCAL_MACHINE, std::wstring(kComponentsKey) + L"\\" + registry_.PackedCode()));
    if (key.Get()) {
        registry_.SetText(key.Get(), r.code, L"C:\\Program Files\\Orvane Corporation\\Orvane Tavi\\TaviApp.exe");
        // A longer name with the code inside it. Pass 5 searches for the code anywhere in a value
        // name, so this value has to go along with the plain one.
        if (random.Chance(20))
            registry_.SetText(key.Get(), registry_.ShortName() + r.code, L"");
        // Up to three clients that are not this product. They have to survive unless their own
        // name contains a listed code.
        int others = static_cast<int>(random.Below(4));
        for (int i = 0; i < others; ++i)
            registry_.SetValue(key.Get(), random.Chance(50) ? registry_.PackedCode() : registry_.ShortName());
    }
    key.Reset(registry_.MakeKey(HKEY_LOCAL_MACHINE, std::wstring(kFeaturesKey) + L"\\" + r.code));
    if (key.Get()) {
        registry_.SetText(key.Get(), L"Complete", L"");
        if (random.Chance(30)) {
            int budget = 5;
            registry_.PlantTree(key.Get(), 2, budget);
        }
    }
    const wchar_t* uninstall = r.wow64Uninstall ? kWow64UninstallKey : kUninstallKey;
    key.Reset(registry_.MakeKey(HKEY_LOCAL_MACHINE, std::wstring(uninstall) + L"\\" + r.uninstallName));
    if (key.Get()) {
        registry_.SetText(key.Get(), L"DisplayName", r.name);
        if (r.hasVersion)
            registry_.SetText(key.Get(), L"DisplayVersion", r.version);
        registry_.PlantValues(key.Get(), 3);
    }
}

// Entries that name the product but whose key names are no product codes.
void ProductPlan::PlantStrayEntries(const wchar_t* passKey, bool installProperties, std::vector<std::wstring>& names) {
    int count = static_cast<int>(registry_.Random().Between(1, 2));
    for (int i = 0; i < count; ++i) {
        std::wstring name = registry_.StrayName();
        // An empty name would address the pass key itself, and a real code would no longer be a
        // stray.
        if (name.empty() || IsPackedCode(name))
            continue;
        testenv::KeyOwner key;
        key.Reset(registry_.MakeKey(HKEY_LOCAL_MACHINE, std::wstring(passKey) + L"\\" + name +
                                                            (installProperties ? L"\\InstallProperties" : L"")));
        if (!key.Get())
            continue;
        registry_.SetText(key.Get(), installProperties ? L"DisplayName" : L"ProductName", kProductNames[0]);
        if (installProperties)
            registry_.SetText(key.Get(), L"DisplayVersion", L"7.7");
        // Recorded only once the key exists, so Expected and Describe speak of entries that were
        // really created.
        names.push_back(name);
    }
}

// Values under the product's upgrade code that are no codes, and now and then one of a product
// nobody knows. The key's subkeys are no business of the cleanup.
void ProductPlan::PlantUpgradeCodeStrays(const wchar_t* parent) {
    FuzzRandom& random = registry_.Random();
    testenv::KeyOwner key;
    key.Reset(registry_.MakeKey(HKEY_LOCAL_MACHINE, ProductUpgradeKey(parent)));
    if (!key.Get())
        return;
    // Runs for both parents whatever the number of registrations, so the upgrade code key can
    // exist with strays alone or with no values.
    int strays = static_cast<int>(random.Below(5));
    for (int i = 0; i < strays; ++i)
        registry_.SetValue(key.Get(), random.Chance(80) ? registry_.StrayName() : registry_.ValueName());
    // Being a well-formed code, it is listed by Expected when its value is erased, so component
    // values and feature keys that carry it are expected to go as well.
    if (random.Chance(20))
        registry_.SetText(key.Get(), registry_.PackedCode(), L"");
    if (random.Chance(10)) {
        int budget = 4;
        registry_.PlantTree(key.Get(), 2, budget);
    }
}

void ProductPlan::PlaceApp() {
    std::wstring folder = kAppFolders[appLocation_];
    // CopyFileW does not create missing folders, so they have to be there first. Its last
    // argument, FALSE, lets the copy replace an existing file.
    MakeFolders(folder);
    std::wstring source = appsFolder_ + L"\\" + kApps[app_].fixture + L"\\" + kAppFile;
    CopyFileW(source.c_str(), (folder + L"\\" + kAppFile).c_str(), FALSE);
}

// The passes in their order, as the rules state them.
RegistryImage ProductPlan::Expected(const RegistryImage& before) const {
    // Works on a copy, so everything no pass touches, foreign trees included, is expected back
    // unchanged.
    RegistryImage after = before;
    std::wstring used;
    for (const Registration& r : registrations_)
        if (IsUsed(r))
            used = r.code;  // at most one can be
    // Filled by passes 1 to 4 and used by passes 5 and 6, so the passes cannot be reordered
    // freely. Duplicates do no harm.
    std::vector<std::wstring> listed;
    auto list = [&](const std::wstring& name) {
        // Pass 5 matches by substring: if a stray named "0" were listed, every component value
        // with a 0 in its name would be expected to go.
        if (IsPackedCode(name))
            listed.push_back(name);
    };
    // The empty check matters because finding an empty text succeeds in any name, which would
    // count every name as in use. A longer name that contains the code in use is spared too.
    auto isUsedCode = [&](const std::wstring& name) { return !used.empty() && used.find(name) != std::wstring::npos; };

    // Pass 1: the per-machine registrations.
    for (const Registration& r : registrations_) {
        if (!IsUsed(r)) {
            RemoveTree(after, Under(kProductsKey, r.code));
            list(r.code);
        }
    }
    for (const std::wstring& name : strayProducts_) {
        RemoveTree(after, Under(kProductsKey, name));
        list(name);
    }
    // Pass 2: the advertised registrations.
    std::vector<std::wstring> advertised = strayAdvertised_;
    // Strays and registrations go through the same test here, whereas pass 1 removes its strays
    // without one.
    for (const Registration& r : registrations_)
        advertised.push_back(r.code);
    for (const std::wstring& name : advertised) {
        if (!isUsedCode(name)) {
            RemoveTree(after, Under(kAdvertisedKey, name));
            list(name);
        }
    }
    // Passes 3 and 4: every value under the product's upgrade code but the code in use.
    for (const wchar_t* parent : {kClassesUpgradeCodesKey, kInstallerUpgradeCodesKey}) {
        auto key = after.find(Machine(ProductUpgradeKey(parent).c_str()));
        if (key == after.end())
            continue;
        // Only values are erased; the key itself and its subkeys stay, even when no value is left.
        // Names that are not codes are erased too, but list drops them.
        for (auto value = key->second.values.begin(); value != key->second.values.end();) {
            if (isUsedCode(value->first)) {
                ++value;
                continue;
            }
            list(value->first);
            value = key->second.values.erase(value);
        }
    }
    // Pass 5: client values that hold a listed code, in every component key.
    const std::wstring components = Machine(kComponentsKey);
    for (auto& key : after) {
        // Values in deeper subkeys of a component are left alone, and a component key that loses
        // its last value still stays.
        if (!IsDirectChild(key.first, components))
            continue;
        for (auto value = key.second.values.begin(); value != key.second.values.end();) {
            bool holds = false;
            for (const std::wstring& code : listed)
                holds = holds || value->first.find(code) != std::wstring::npos;
            // Erasing changes only this key's values, not the map the outer loop walks over.
            value = holds ? key.second.values.erase(value) : std::next(value);
        }
    }
    // Pass 6: the listed codes' feature keys.
    for (const std::wstring& code : listed)
        RemoveTree(after, Under(kFeaturesKey, code));
    // Passes 7 and 8: the Add/Remove Programs entries not in use.
    for (const Registration& r : registrations_)
        if (!IsUsed(r))
            RemoveTree(after, Under(r.wow64Uninstall ? kWow64UninstallKey : kUninstallKey, r.uninstallName));
    if (keptEntry_ && AppVersion().empty())
        RemoveTree(after, Under(kUninstallKey, kKeptUninstallEntry));
    return after;
}

std::string ProductPlan::Describe() const {
    std::string text = "program: ";
    // A bare "none" means nothing was placed; "none at" followed by a folder is the fixture of
    // that name. Below, a missing version likewise shows as (no version) and an empty one as a
    // pair of quotes.
    text += kApps[app_].fixture ? Printable(std::wstring(kApps[app_].fixture) + L" at " + kAppFolders[appLocation_])
                                : std::string("none");
    for (const Registration& r : registrations_)
        text += "; registration " + Printable(r.code) + " \"" + Printable(r.name) + "\" " +
                (r.hasVersion ? "\"" + Printable(r.version) + "\"" : std::string("(no version)")) +
                (IsUsed(r) ? " in use" : " not in use");
    for (const std::wstring& name : strayProducts_)
        text += "; stray product entry \"" + Printable(name) + "\"";
    for (const std::wstring& name : strayAdvertised_)
        text += "; stray advertised entry \"" + Printable(name) + "\"";
    if (keptEntry_)
        text += "; the kept Add/Remove Programs entry";
    return text;
}
