#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A machine registry of realistic size for the cleanup tool: many components and Add/Remove
// Programs entries of other products, and a handful of the product's own registrations.
struct SeedSize {
    int components;       // component keys, each with a few client values
    int valuesPerComponent;
    int uninstallEntries;  // foreign Add/Remove Programs entries
    int products;          // per-machine product registrations in all
    int badProducts;       // of those, the product's registrations not in use
    int badClientEvery;    // every n-th component also names a product not in use (0: none)
};

class RegistrySeed {
public:
    explicit RegistrySeed(const SeedSize& size);
    ~RegistrySeed();  // removes everything it made

    void Plant();
    // Plants again what a first run of the cleanup deletes: the registrations not in use and
    // their component values.
    void Replant();
    // Component values that name a product not in use.
    int BadClients() const;
    const SeedSize& Size() const { return size_; }

private:
    RegistrySeed(const RegistrySeed&);
    RegistrySeed& operator=(const RegistrySeed&);

    void PlantProduct(int number, const std::wstring& name, const std::wstring& version, bool ofTheProduct);
    void PlantComponents();
    void PlantBadClients();
    std::wstring ClientOf(int component, int value) const;
    bool IsSharedWithProduct(int component, int value) const;
    std::wstring ComponentPath(int number) const;
    std::wstring BadClientOf(int component) const;
    void PlantUninstallEntries();

    SeedSize size_;
    std::vector<std::wstring> keys_;  // made keys, removed in reverse order
    std::vector<std::pair<std::wstring, std::wstring>> values_;  // made values in keys that stay
};

// A braced GUID made from a kind and a number.
std::wstring BenchGuid(unsigned int kind, unsigned int number);
