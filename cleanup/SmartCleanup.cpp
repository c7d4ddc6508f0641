#include "SmartCleanup.h"

#include <windows.h>

#include <vector>

#include "InstallationInUse.h"
#include "KitVersion.h"
#include "LogFile.h"
#include "LogScope.h"
#include "ProductFolders.h"
#include "RegKey.h"
#include "SecCfg.h"
#include "UndoRecorder.h"
#include "VersionTest.h"

namespace qor {

namespace {

const wchar_t kLoggerName[] = L"TaviLog";
const wchar_t kScopeName[] = L"TaviSmartCleanUp()";

const wchar_t kAppFoundLine[] = L"TaviApp.exe found: %s";
const wchar_t kAppVersionLine[] = L"TaviApp.exe version: %s";
const wchar_t kOtherAppLine[] = L"TaviApp.exe also found: %s (version %s) - not the installation in use";
const wchar_t kCheckingLine[] = L"Checking: %s";
const wchar_t kUsedInstallLine[] = L"Used TaviInstallGUID: %s\\%s";
const wchar_t kBadInstallLine[] = L"Bad TaviInstallGUID:(D) %s\\%s";
const wchar_t kBadComponentLine[] = L"Bad TaviRegKey:(D) %s\\%s";
const wchar_t kUsedUninstallLine[] = L"Used TaviUninstallGUID: %s";
const wchar_t kBadUninstallLine[] = L"Bad TaviUninstallGUID:(D) %s";

// A TaviApp.exe of this version counts as no installation in use.
const wchar_t kDiscardedVersion[] = L"1.0.57.0";

const wchar_t kProductsKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Products";
const wchar_t kAdvertisedProductsKey[] = L"SOFTWARE\\Classes\\Installer\\Products";
const wchar_t kClassesUpgradeCodeKey[] =
    L"SOFTWARE\\Classes\\Installer\\UpgradeCodes\\" KIT_PRODUCT_UPGRADE_CODE_PACKED;
const wchar_t kInstallerUpgradeCodeKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UpgradeCodes\\" KIT_PRODUCT_UPGRADE_CODE_PACKED;
const wchar_t kComponentsKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Components";
const wchar_t kFeaturesKey[] = L"SOFTWARE\\Classes\\Installer\\Features";
const wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
#if !defined(KIT_SWEEPER32)
const wchar_t kWow64UninstallKey[] = L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
#endif

const wchar_t kEntryPath[] = L"%s\\%s";
const wchar_t kInstallPropertiesPath[] = L"%s\\%s\\InstallProperties";
const wchar_t kDisplayNameValue[] = L"DisplayName";
const wchar_t kDisplayVersionValue[] = L"DisplayVersion";
const wchar_t kProductNameValue[] = L"ProductName";

// A display name containing one of these (case-sensitively) names the product.
const wchar_t* const kProductNames[] = {
    L"Orvane(R) Tavi",
    L"Orvane(R) Velloran",
    L"Orvane\u00AE Velloran",
};

// What the passes share during one run.
struct Run {
    TaviCleanUp& cleanUp;
    String appVersion;
    SECURITY_ATTRIBUTES* attributes;
    CLOGFile* log;
    UndoRecorder* undo;  // every deletion goes through it, into the run's undo file first
};

// The two values an entry is judged by; absent (no text) when missing or without data.
struct EntryValues {
    String displayName;
    String displayVersion;
};

String EntryPath(const wchar_t* keyPath, const String& name) {
    String path;
    path.Format(kEntryPath, keyPath, name.Text());
    return path;
}

bool NamesProduct(const String& displayName) {
    if (!displayName.HasBuffer())
        return false;
    for (const wchar_t* productName : kProductNames)
        if (ContainsText(displayName.Text(), productName))
            return true;
    return false;
}

// Every registration that pass 1 keeps keeps its other entries too: a product whose
// registration stays must stay removable and upgradable.
bool IsUsedCode(const Run& run, const String& code) {
    for (const String& used : run.cleanUp.usedInstallCodes)
        if (!used.IsEmpty() && ContainsText(used.Text(), code.Text()))
            return true;
    return false;
}

// A key that is missing is created empty, with the cleanup's own security.
bool OpenPassKey(Run& run, const wchar_t* path, RegKey& key) {
    run.undo->FinishBatch();  // the previous pass's deletions are made before this pass begins
    run.log->LogW(kCheckingLine, path);
    return key.Create(HKEY_LOCAL_MACHINE, path, run.attributes) == ERROR_SUCCESS;
}

// Walk downwards, so that deleting an entry does not shift the ones still to be visited. The
// walk ends at the first name that cannot be read.
template <typename Visit>
void WalkSubKeys(const RegKey& key, Visit visit) {
    String name;
    for (DWORD index = key.SubKeyCount(); index-- > 0;) {
        if (key.EnumSubKey(index, name) != ERROR_SUCCESS)
            return;
        visit(name);
    }
}

template <typename Visit>
void WalkValues(const RegKey& key, Visit visit) {
    String name;
    for (DWORD index = key.ValueCount(); index-- > 0;) {
        if (key.EnumValueName(index, name) != ERROR_SUCCESS)
            return;
        visit(name);
    }
}

// Each value's data comes with its name in one call, so that recording its deletion needs no
// read of its own. Data larger than the buffer is left for the recorder to read.
const DWORD kValueDataCapacity = 1024;

template <typename Visit>
void WalkValuesWithContent(const RegKey& key, Visit visit) {
    String name;
    BYTE data[kValueDataCapacity];
    for (DWORD index = key.ValueCount(); index-- > 0;) {
        UndoRecorder::ValueContent content = {REG_NONE, data, kValueDataCapacity};
        LONG result = key.EnumValue(index, name, content.type, data, content.size);
        if (result == ERROR_MORE_DATA) {
            if (key.EnumValueName(index, name) != ERROR_SUCCESS)
                return;
            visit(name, nullptr);
            continue;
        }
        if (result != ERROR_SUCCESS)
            return;
        visit(name, &content);
    }
}

// Pass 1 only opens what is there: a product key without InstallProperties is left alone.
enum EntryOpening { kOpenExisting, kOpenOrCreate };

// The entry key is closed again before the entry is judged, so that it can be deleted.
bool ReadEntry(Run& run, const String& path, EntryOpening opening, const wchar_t* nameValue,
               const wchar_t* versionValue, EntryValues& values) {
    RegKey entry;
    LONG opened = opening == kOpenExisting ? entry.Open(HKEY_LOCAL_MACHINE, path.Text())
                                           : entry.Create(HKEY_LOCAL_MACHINE, path.Text(), run.attributes);
    if (opened != ERROR_SUCCESS)
        return false;
    entry.QueryString(nameValue, values.displayName);
    if (versionValue)
        entry.QueryString(versionValue, values.displayVersion);
    return true;
}

// Only a packed product code is listed. Any other name standing where codes do (a stray value
// under the upgrade code, an odd key name) is not: pass 5 deletes every component value of every
// product whose name contains a listed code.
void RecordIfProductCode(Run& run, const String& name) {
    if (IsPackedCode(name.Text()))
        run.cleanUp.RecordBadCode(name.Text());
}

void DeleteBadCodeKey(Run& run, RegKey& passKey, const wchar_t* keyPath, const String& code) {
    RecordIfProductCode(run, code);
    run.log->LogW(kBadInstallLine, keyPath, code.Text());
    run.undo->DeleteTree(passKey, keyPath, code);
}

// Pass 1: the per-machine product registrations. The one whose version the installed program
// has is in use; every other product registration goes.
void JudgeInstalledProducts(Run& run) {
    RegKey passKey;
    if (!OpenPassKey(run, kProductsKey, passKey))
        return;
    WalkSubKeys(passKey, [&](const String& code) {
        String propertiesPath;
        propertiesPath.Format(kInstallPropertiesPath, kProductsKey, code.Text());
        EntryValues values;
        if (!ReadEntry(run, propertiesPath, kOpenExisting, kDisplayNameValue, kDisplayVersionValue, values) ||
            !NamesProduct(values.displayName))
            return;
        if (RegisteredVersionMatches(run.appVersion, values.displayVersion)) {
            run.cleanUp.usedInstallCode = code;
            run.cleanUp.usedInstallCodes.push_back(code);
            run.log->LogW(kUsedInstallLine, kProductsKey, code.Text());
        } else {
            DeleteBadCodeKey(run, passKey, kProductsKey, code);
        }
    });
}

// Pass 2: the advertised product registrations; only the code in use stays.
void JudgeAdvertisedProducts(Run& run) {
    RegKey passKey;
    if (!OpenPassKey(run, kAdvertisedProductsKey, passKey))
        return;
    WalkSubKeys(passKey, [&](const String& code) {
        EntryValues values;
        String entryPath = EntryPath(kAdvertisedProductsKey, code);
        if (!ReadEntry(run, entryPath, kOpenOrCreate, kProductNameValue, nullptr, values) ||
            !NamesProduct(values.displayName) || IsUsedCode(run, code))
            return;
        DeleteBadCodeKey(run, passKey, kAdvertisedProductsKey, code);
    });
}

// Passes 3 and 4: the product's upgrade code lists the products installed under it as value
// names; all belong to the product, so only the code in use stays.
void JudgeUpgradeCodeValues(Run& run, const wchar_t* keyPath) {
    RegKey passKey;
    if (!OpenPassKey(run, keyPath, passKey))
        return;
    WalkValues(passKey, [&](const String& code) {
        if (IsUsedCode(run, code))
            return;
        RecordIfProductCode(run, code);
        run.log->LogW(kBadInstallLine, keyPath, code.Text());
        run.undo->DeleteValue(passKey, keyPath, code);
    });
}

void DeleteBadClientValues(Run& run, RegKey& component, const String& componentPath) {
    const TaviCleanUp& cleanUp = run.cleanUp;
    WalkValuesWithContent(component, [&](const String& client, const UndoRecorder::ValueContent* content) {
        // A value that matches two listed codes is deleted twice; the second attempt does nothing.
        for (int i = 0; i < cleanUp.count; ++i) {
            if (!ContainsText(client.Text(), cleanUp.badCodes[i].Text()))
                continue;
            run.log->LogW(kBadComponentLine, componentPath.Text(), client.Text());
            run.undo->DeleteValue(component, componentPath.Text(), client, content);
        }
    });
    // Its deletions are made in this key, once they are in the undo file.
    run.undo->HandOver(component, componentPath.Text());
}

// Pass 5: the components name their client products as value names; the listed products' values
// go. The component keys themselves stay, also when they are left empty.
void RemoveBadComponentClients(Run& run) {
    RegKey passKey;
    if (!OpenPassKey(run, kComponentsKey, passKey))
        return;
    WalkSubKeys(passKey, [&](const String& name) {
        String componentPath = EntryPath(kComponentsKey, name);
        RegKey component;
        if (component.Create(HKEY_LOCAL_MACHINE, componentPath.Text(), run.attributes) != ERROR_SUCCESS)
            return;
        DeleteBadClientValues(run, component, componentPath);
    });
}

// Pass 6: the listed products' feature keys, each tried whether it exists or not.
void RemoveBadFeatures(Run& run) {
    RegKey passKey;
    if (!OpenPassKey(run, kFeaturesKey, passKey))
        return;
    const TaviCleanUp& cleanUp = run.cleanUp;
    for (int i = 0; i < cleanUp.count; ++i) {
        run.log->LogW(kBadInstallLine, kFeaturesKey, cleanUp.badCodes[i].Text());
        run.undo->DeleteTree(passKey, kFeaturesKey, cleanUp.badCodes[i]);
    }
}

// Passes 7 and 8: the Add/Remove Programs entries of the product. Without a known program
// version nothing is in use.
void JudgeUninstallEntries(Run& run, const wchar_t* keyPath) {
    RegKey passKey;
    if (!OpenPassKey(run, keyPath, passKey))
        return;
    TaviCleanUp& cleanUp = run.cleanUp;
    WalkSubKeys(passKey, [&](const String& name) {
        String entryPath = EntryPath(keyPath, name);
        EntryValues values;
        if (!ReadEntry(run, entryPath, kOpenOrCreate, kDisplayNameValue, kDisplayVersionValue, values) ||
            !NamesProduct(values.displayName))
            return;
        bool used = !run.appVersion.IsEmpty() && (RegisteredVersionMatches(run.appVersion, values.displayVersion) ||
                                                  ContainsText(cleanUp.keepUninstallKey.Text(), name.Text()));
        if (used) {
            cleanUp.usedUninstallKey = name;
            run.log->LogW(kUsedUninstallLine, entryPath.Text());
        } else {
            run.log->LogW(kBadUninstallLine, entryPath.Text());
            run.undo->DeleteTree(passKey, keyPath, name);
        }
    });
}

// The versions of the product's per-machine registrations (pass 1's entries), only read here.
std::vector<String> RegisteredProductVersions(Run& run) {
    std::vector<String> versions;
    RegKey passKey;
    if (passKey.Open(HKEY_LOCAL_MACHINE, kProductsKey) != ERROR_SUCCESS)
        return versions;
    WalkSubKeys(passKey, [&](const String& code) {
        String propertiesPath;
        propertiesPath.Format(kInstallPropertiesPath, kProductsKey, code.Text());
        EntryValues values;
        if (ReadEntry(run, propertiesPath, kOpenExisting, kDisplayNameValue, kDisplayVersionValue, values) &&
            NamesProduct(values.displayName) && values.displayVersion.HasBuffer())
            versions.push_back(values.displayVersion);
    });
    return versions;
}

// The installed program in use and its version. With programs at more than one place, the
// registrations tell which one is in use; the others are leftovers, whose folders go.
int FindProgramInUse(Run& run) {
    std::vector<FoundApp> found = FindAppExes();
    // The registrations are read only when they have a choice to make.
    std::vector<String> registeredVersions;
    if (found.size() > 1)
        registeredVersions = RegisteredProductVersions(run);
    int inUse = InstallationInUse(found, registeredVersions);
    if (inUse < 0)
        return -1;
    run.log->LogW(kAppFoundLine, found[inUse].path.Text());
    run.appVersion = found[inUse].version;
    run.log->LogW(kAppVersionLine, run.appVersion.Text());
    for (size_t i = 0; i < found.size(); ++i)
        if (static_cast<int>(i) != inUse)
            run.log->LogW(kOtherAppLine, found[i].path.Text(), found[i].version.Text());
    return found[inUse].location;
}

// A version of 1.0.57.0 counts as none, and then every installation's folders go, the one found
// included.
void RemoveFoldersNotInUse(Run& run) {
    int location = FindProgramInUse(run);
    if (run.appVersion.FindNoCase(kDiscardedVersion, 0) >= 0) {
        run.appVersion.Clear();
        RemoveProductFolders(false);
    } else {
        RemoveProductFoldersNotOf(location);
    }
}

} // namespace

void TaviSmartCleanUp(TaviCleanUp& cleanUp) {
    CLogScope scope(kScopeName);
    UndoRecorder undo;
    Run run = {cleanUp, String(L""), nullptr, CLOGFile::Get(kLoggerName), &undo};
    RemoveFoldersNotInUse(run);

    SecCfg security;
    security.Init();
    run.attributes = security.Attributes();

    JudgeInstalledProducts(run);
    JudgeAdvertisedProducts(run);
    JudgeUpgradeCodeValues(run, kClassesUpgradeCodeKey);
    JudgeUpgradeCodeValues(run, kInstallerUpgradeCodeKey);
    RemoveBadComponentClients(run);
    RemoveBadFeatures(run);
    JudgeUninstallEntries(run, kUninstallKey);
#if !defined(KIT_SWEEPER32)
    // The 64-bit view reaches the 32-bit programs' entries by their full path; 32-bit Windows
    // has a single view and so a single Add/Remove Programs key.
    JudgeUninstallEntries(run, kWow64UninstallKey);
#endif
}

} // namespace qor
