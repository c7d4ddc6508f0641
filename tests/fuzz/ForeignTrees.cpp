/*
 * Fills the registry with random content that the cleanup has to leave alone. PlantForeignTrees
 * runs one planter after another in a fixed order; the installer and uninstall areas share
 * PlantEntries, which makes the area's key, draws a number of entries and hands each to a callback
 * that fills it. Names, data and handles come from the RandomRegistry passed down through the
 * calls. Its random numbers are used up as the planters run, so moving a call or adding a draw
 * changes what a given seed produces. Keys that cannot be made are skipped.
 */
#include "ForeignTrees.h"

#include <cwchar>

#include "CleanupAreas.h"
#include "Owners.h"

namespace {

using namespace cleanupareas;

// Ignores case, as the registry does with value names: a name that differs from a setting only in
// case would still write that setting.
bool IsSettingValue(const std::wstring& name) {
    for (const wchar_t* setting : kSettingValues)
        if (_wcsicmp(name.c_str(), setting) == 0)
            return true;
    return false;
}

// The configuration keys are only dumped. The logger's own settings are never planted: a LogLevel
// of 0 would silence the run whose log the fuzzer reads.
void PlantSettings(RandomRegistry& registry, HKEY root, const wchar_t* path) {
    FuzzRandom& random = registry.Random();
    testenv::KeyOwner key;
    key.Reset(registry.MakeKey(root, path));
    if (!key.Get())
        return;
    int values = static_cast<int>(random.Below(6));
    for (int i = 0; i < values; ++i) {
        std::wstring name = registry.ValueName();
        // A rejected name is not drawn again, so the number drawn above is an upper limit.
        if (!IsSettingValue(name))
            registry.SetValue(key.Get(), name);
    }
    int shapes = static_cast<int>(random.Between(1, 3));
    for (int i = 0; i < shapes; ++i) {
        testenv::KeyOwner top;
        std::wstring topName = registry.KeyName();
        top.Reset(registry.MakeKey(key.Get(), topName));
        if (!top.Get())
            continue;
        switch (random.Below(4)) {
        case 0: {
            // PlantTree counts this variable down through its whole recursion, so it limits the
            // subkeys of the tree and not those of one level.
            int budget = static_cast<int>(random.Between(5, 60));
            registry.PlantTree(top.Get(), static_cast<int>(random.Between(1, 8)), budget);
            break;
        }
        case 1:
            registry.PlantDeepChain(top.Get(), static_cast<int>(random.Between(100, 200)));
            break;
        // The length handed over counts the path, a backslash and the top name: 30 and 8
        // characters give 39. Targets from 1010 to 1030 end on both sides of the limit.
        case 2:
            // Around the 1,023 characters that a formatted path can hold, counted from the root.
            registry.PlantPathLimitChain(top.Get(), std::wcslen(path) + 1 + topName.size(),
                                         random.Between(1010, 1030));
            break;
        default:
            registry.PlantWideKey(top.Get(), static_cast<int>(random.Between(20, 150)));
            break;
        }
    }
}

void PlantSubtree(RandomRegistry& registry, HKEY key, std::uint32_t percent) {
    if (!registry.Random().Chance(percent))
        return;
    int budget = static_cast<int>(registry.Random().Between(1, 15));
    registry.PlantTree(key, static_cast<int>(registry.Random().Between(1, 4)), budget);
}

// A display name of another product: random text, a near miss, or data of any type.
void SetForeignName(RandomRegistry& registry, HKEY key, const wchar_t* valueName) {
    FuzzRandom& random = registry.Random();
    // Of 100 draws 40 give a near miss, 40 random text and 15 data of any type; the last 5 leave
    // the value out, so entries without a name occur too.
    std::uint32_t kind = random.Below(100);
    if (kind < 40)
        registry.SetText(key, valueName, registry.NearMissName());
    else if (kind < 80)
        registry.SetText(key, valueName, registry.Text(80));
    else if (kind < 95)
        registry.SetValue(key, valueName);
}

void SetForeignVersion(RandomRegistry& registry, HKEY key) {
    // Some of these also occur as versions of the product's own registrations, so a matching
    // version alone must not mark an entry as the product's.
    const wchar_t* const versions[] = {L"2.1.39", L"2.1.39.0", L"", L"1.0.57.0", L"5.2.0"};
    FuzzRandom& random = registry.Random();
    if (random.Chance(30))
        return;
    // 70 percent of the entries get here: 42 percent of all take a listed version, 28 percent
    // random data.
    if (random.Chance(60))
        registry.SetText(key, L"DisplayVersion", versions[random.Below(5)]);
    else
        registry.SetValue(key, L"DisplayVersion");
}

std::wstring EntryName(RandomRegistry& registry, bool braced) {
    // Well-formed names in 70 percent of the draws, in the form the area uses; the rest are
    // arbitrary key names, which must not upset a reader that expects codes.
    if (registry.Random().Chance(70))
        return braced ? registry.BracedGuid() : registry.PackedCode();
    return registry.KeyName();
}

// The installer's entries of other products: `least` to `most` keys with entry names below the
// area's key under HKEY_LOCAL_MACHINE (none when that key cannot be made), each handed to `fill`.
template <typename Fill>
void PlantEntries(RandomRegistry& registry, const wchar_t* area, std::uint32_t least, std::uint32_t most,
                  bool braced, Fill fill) {
    testenv::KeyOwner pass;
    pass.Reset(registry.MakeKey(HKEY_LOCAL_MACHINE, area));
    // Without the area's key the count is 0 and no number is drawn for it.
    int count = pass.Get() ? static_cast<int>(registry.Random().Between(least, most)) : 0;
    for (int i = 0; i < count; ++i) {
        testenv::KeyOwner entry;
        entry.Reset(registry.MakeKey(pass.Get(), EntryName(registry, braced)));
        if (entry.Get())
            fill(entry.Get());
    }
}

void PlantProducts(RandomRegistry& registry) {
    FuzzRandom& random = registry.Random();
    PlantEntries(registry, kProductsKey, 0, 4, false, [&](HKEY entry) {
        testenv::KeyOwner properties;
        // Without InstallProperties an entry is never judged, whatever names the product.
        bool judged = random.Chance(85);
        properties.Reset(registry.MakeKey(entry, judged ? L"InstallProperties" : L"Properties"));
        if (properties.Get()) {
            // Only the judged key needs a name that is not the product's. Under Properties the
            // exact product name is planted, and the entry must still stay.
            if (judged)
                SetForeignName(registry, properties.Get(), L"DisplayName");
            else
                registry.SetText(properties.Get(), L"DisplayName", kProductNames[random.Below(3)]);
            SetForeignVersion(registry, properties.Get());
            registry.PlantValues(properties.Get(), 3);
        }
        PlantSubtree(registry, entry, 30);
    });
}

void PlantAdvertised(RandomRegistry& registry) {
    PlantEntries(registry, kAdvertisedKey, 0, 4, false, [&](HKEY entry) {
        SetForeignName(registry, entry, L"ProductName");
        registry.PlantValues(entry, 3);
        PlantSubtree(registry, entry, 30);
    });
}

// Other upgrade codes with the products installed under them.
void PlantUpgradeCodes(RandomRegistry& registry, const wchar_t* parent) {
    FuzzRandom& random = registry.Random();
    PlantEntries(registry, parent, 0, 2, false, [&](HKEY upgrade) {
        int values = static_cast<int>(random.Below(5));
        for (int v = 0; v < values; ++v)
            registry.SetValue(upgrade, random.Chance(60) ? registry.PackedCode() : registry.StrayName());
    });
}

// Components of other products. Their client values are named by codes, by short texts (which a
// stray "code" would be found in) and by anything else.
void PlantComponents(RandomRegistry& registry) {
    FuzzRandom& random = registry.Random();
    PlantEntries(registry, kComponentsKey, 1, 5, false, [&](HKEY component) {
        int clients = static_cast<int>(random.Between(1, 8));
        for (int c = 0; c < clients; ++c) {
            std::uint32_t kind = random.Below(100);
            // The short names are 1 to 3 hexadecimal digits. If the cleanup took a stray \"A\" for
            // a product code, a client named \"AB1\" would hold it and be lost.
            std::wstring name = kind < 40   ? registry.PackedCode()
                                : kind < 70 ? registry.ShortName()
                                : kind < 80 ? registry.StrayName()
                                            : registry.ValueName();
            registry.SetValue(component, name);
        }
        PlantSubtree(registry, component, 10);
    });
}

void PlantFeatures(RandomRegistry& registry) {
    // Feature keys carry no product name; only their key name can tie them to a product, so the
    // random names are what protects them.
    PlantEntries(registry, kFeaturesKey, 0, 3, false, [&](HKEY feature) {
        registry.PlantValues(feature, 4);
        PlantSubtree(registry, feature, 20);
    });
}

void PlantUninstall(RandomRegistry& registry, const wchar_t* path) {
    PlantEntries(registry, path, 0, 4, true, [&](HKEY entry) {
        SetForeignName(registry, entry, L"DisplayName");
        SetForeignVersion(registry, entry);
        registry.PlantValues(entry, 3);
        PlantSubtree(registry, entry, 20);
    });
}

} // namespace

void PlantForeignTrees(RandomRegistry& registry) {
    PlantSettings(registry, HKEY_CURRENT_USER, kUserSettingsKey);
    // In the other half of the runs nothing is planted under the machine-wide settings key here.
    if (registry.Random().Chance(50))
        PlantSettings(registry, HKEY_LOCAL_MACHINE, kMachineSettingsKey);
    PlantProducts(registry);
    PlantAdvertised(registry);
    PlantUpgradeCodes(registry, kClassesUpgradeCodesKey);
    PlantUpgradeCodes(registry, kInstallerUpgradeCodesKey);
    PlantComponents(registry);
    PlantFeatures(registry);
    PlantUninstall(registry, kUninstallKey);
    PlantUninstall(registry, kWow64UninstallKey);
}
