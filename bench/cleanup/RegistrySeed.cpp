/*
 * Fills HKEY_LOCAL_MACHINE with made-up product registrations, component keys and uninstall
 * entries, and removes them on destruction. Names come from BenchGuid, so equal numbers give equal
 * names on every call; this lets Replant restore deleted entries without a record of them. Plant
 * must come first, as Replant does not list component keys for removal. Paths of made keys go into
 * keys_, values put into the shared upgrade keys into values_, and the destructor works from these
 * two lists.
 */
#include "RegistrySeed.h"

#include <stdio.h>

#include "InstallerKeys.h"
#include "Owners.h"
#include "PackedGuid.h"
#include "Registry.h"

namespace {

using testenv::Packed;

// The kind fills the first eight digits of a GUID, so product 1 and component 1 stay distinct.
const unsigned int kProductKind = 0xA0000000u;
const unsigned int kForeignProductKind = 0xA1000000u;
const unsigned int kComponentKind = 0xC0000000u;
const unsigned int kUninstallKind = 0xE0000000u;

// A key made (or opened) once for many values: the seed writes tens of thousands.
class Key {
public:
    explicit Key(const std::wstring& path) {
        // Opens an existing key with its values kept, or creates it along with missing parents.
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key_.Receive(),
                        nullptr);
    }
    void Set(const std::wstring& name, const std::wstring& text) {
        // The size is in bytes and includes the terminating null: "2.1.39" takes (6 + 1) * 2 = 14.
        RegSetValueExW(key_.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    void Set(const std::wstring& name, DWORD number) {
        RegSetValueExW(key_.Get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    }

private:
    testenv::KeyOwner key_;
};

std::wstring Under(const wchar_t* key, const std::wstring& name) { return std::wstring(key) + L"\\" + name; }

std::wstring Number(int number) {
    wchar_t text[16];
    swprintf_s(text, L"%d", number);
    return text;
}

std::wstring ModulePath(int component) {
    return L"C:\\Program Files\\Halden\\Suite\\bin\\module" + Number(component) + L".dll";
}

} // namespace

// Kind 0xA0000000 with number 1 gives {A0000000-5A5A-4B4B-8C8C-000000000001}, 38 characters plus
// the null.
std::wstring BenchGuid(unsigned int kind, unsigned int number) {
    wchar_t text[40];
    swprintf_s(text, L"{%08X-5A5A-4B4B-8C8C-%012X}", kind, number);
    return text;
}

RegistrySeed::RegistrySeed(const SeedSize& size) : size_(size) {}

RegistrySeed::~RegistrySeed() {
    // Replant lists its products again, so a path can come up here more than once.
    for (auto key = keys_.rbegin(); key != keys_.rend(); ++key)
        testenv::DeleteKey(*key);
    for (const auto& value : values_)
        testenv::DeleteValue(value.first, value.second);
}

// The product's registrations: one in use (2.1.39, the version of the installed program), the
// bad ones of older versions; the rest are other vendors' products.
void RegistrySeed::Plant() {
    // One product is in use, so 20 products with 3 bad ones leave 16 foreign ones, numbered 100 to
    // 115.
    const int foreign = size_.products - 1 - size_.badProducts;
    PlantProduct(0, L"Orvane(R) Tavi", L"2.1.39", true);
    for (int i = 1; i <= size_.badProducts; ++i)
        PlantProduct(i, L"Orvane(R) Tavi", L"2.0." + Number(i), true);
    for (int i = 0; i < foreign; ++i)
        PlantProduct(100 + i, L"Halden Suite " + Number(i), L"7.1." + Number(i), false);
    PlantComponents();
    PlantUninstallEntries();
}

void RegistrySeed::PlantProduct(int number, const std::wstring& name, const std::wstring& version,
                                bool ofTheProduct) {
    std::wstring guid = BenchGuid(ofTheProduct ? kProductKind : kForeignProductKind, number);
    // The installer keys are named by the packed code, the Uninstall key by the braced GUID.
    std::wstring code = Packed(guid);
    keys_.push_back(Under(testenv::kProductsKey, code));
    Key properties(Under(testenv::kProductsKey, code) + L"\\InstallProperties");
    properties.Set(L"DisplayName", name);
    properties.Set(L"DisplayVersion", version);
    properties.Set(L"Publisher", L"Orvane Corporation");
    properties.Set(L"InstallLocation", L"C:\\Program Files\\Orvane Corporation\\Orvane Tavi\\");
    keys_.push_back(Under(testenv::kAdvertisedKey, code));
    Key advertised(Under(testenv::kAdvertisedKey, code));
    advertised.Set(L"ProductName", name);
    advertised.Set(L"Language", 1033);
    keys_.push_back(Under(testenv::kFeaturesKey, code));
    Key(Under(testenv::kFeaturesKey, code)).Set(L"Complete", L"");
    keys_.push_back(Under(testenv::kUninstallKey, guid));
    Key uninstall(Under(testenv::kUninstallKey, guid));
    uninstall.Set(L"DisplayName", name);
    uninstall.Set(L"DisplayVersion", version);
    uninstall.Set(L"Publisher", L"Orvane Corporation");
    uninstall.Set(L"UninstallString", L"MsiExec.exe /X" + guid);
    // Only the values are listed for removal; the upgrade keys themselves stay.
    if (ofTheProduct) {
        Key(testenv::kClassesUpgradeKey).Set(code, L"");
        Key(testenv::kInstallerUpgradeKey).Set(code, L"");
        values_.push_back(std::make_pair(std::wstring(testenv::kClassesUpgradeKey), code));
        values_.push_back(std::make_pair(std::wstring(testenv::kInstallerUpgradeKey), code));
    }
}

void RegistrySeed::Replant() {
    for (int i = 1; i <= size_.badProducts; ++i)
        PlantProduct(i, L"Orvane(R) Tavi", L"2.0." + Number(i), true);
    PlantBadClients();
}

int RegistrySeed::BadClients() const {
    // Rounds up because component 0 counts too: with every 5th, 50000 components give 10000 and
    // 50001 give 10001.
    return size_.badClientEvery > 0 && size_.badProducts > 0 ? (size_.components + size_.badClientEvery - 1) /
                                                                   size_.badClientEvery
                                                             : 0;
}

std::wstring RegistrySeed::ComponentPath(int number) const {
    return Under(testenv::kComponentsKey, Packed(BenchGuid(kComponentKind, number)));
}

// A product not in use that shares the component, as an older version of the product does.
std::wstring RegistrySeed::BadClientOf(int component) const {
    // Takes the bad products in turn: with every 5th component and 3 products, component 0 gets
    // product 1, 5 gets 2, 10 gets 3 and 15 gets 1 again.
    int product = 1 + (component / size_.badClientEvery) % size_.badProducts;
    return Packed(BenchGuid(kProductKind, product));
}

// Each component names a few client products; one in a thousand is shared with a product
// registration, so the component pass has real work among the many keys it walks.
void RegistrySeed::PlantComponents() {
    for (int i = 0; i < size_.components; ++i) {
        std::wstring path = ComponentPath(i);
        keys_.push_back(path);
        Key component(path);
        for (int v = 0; v < size_.valuesPerComponent; ++v)
            component.Set(ClientOf(i, v), ModulePath(i));
    }
    PlantBadClients();
}

std::wstring RegistrySeed::ClientOf(int component, int value) const {
    if (IsSharedWithProduct(component, value))
        return Packed(BenchGuid(kProductKind, value));
    // Component 143, value 0: 1001 % 997 = 4, so client 1004. Numbers stay within 1000 to 1996,
    // and neighbouring values of a component differ.
    return Packed(BenchGuid(kForeignProductKind, 1000 + (component * 7 + value) % 997));
}

bool RegistrySeed::IsSharedWithProduct(int component, int value) const {
    // Component 2002 shares its value 2 with product 2; value 0 of components 0, 1000 and 2000
    // names product 0, the one in use.
    return component % 1000 == value && value <= size_.badProducts;
}

// One more value in every n-th component, and the shared values of the products not in use: the
// first run of the cleanup deletes all of them.
void RegistrySeed::PlantBadClients() {
    // Value 0 is left out because its product is in use. With i = 1000 the candidates are
    // components 1001 and 1002.
    for (int i = 0; i < size_.components; i += 1000)
        for (int v = 1; v < size_.valuesPerComponent; ++v)
            if (IsSharedWithProduct(i + v, v))
                Key(ComponentPath(i + v)).Set(ClientOf(i + v, v), ModulePath(i + v));
    // Must precede the loop below: a step of 0 would never end it, and BadClientOf divides by both
    // settings.
    if (BadClients() == 0)
        return;
    for (int i = 0; i < size_.components; i += size_.badClientEvery)
        Key(ComponentPath(i)).Set(BadClientOf(i), L"C:\\Program Files\\Orvane Corporation\\Orvane Tavi\\tavi" +
                                                     Number(i) + L".dll");
}

void RegistrySeed::PlantUninstallEntries() {
    for (int i = 0; i < size_.uninstallEntries; ++i) {
        std::wstring guid = BenchGuid(kUninstallKind, i);
        keys_.push_back(Under(testenv::kUninstallKey, guid));
        Key entry(Under(testenv::kUninstallKey, guid));
        entry.Set(L"DisplayName", L"Halden Tool " + Number(i));
        // Entry 123 gets version 3.23.123.
        entry.Set(L"DisplayVersion", L"3." + Number(i % 50) + L"." + Number(i));
        entry.Set(L"Publisher", L"Halden Software");
        entry.Set(L"InstallLocation", L"C:\\Program Files\\Halden\\Tool" + Number(i));
        entry.Set(L"UninstallString", L"MsiExec.exe /X" + guid);
        entry.Set(L"EstimatedSize", static_cast<DWORD>(1024 + i));
    }
}
