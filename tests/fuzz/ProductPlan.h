#pragma once

#include <string>
#include <vector>

#include "RandomRegistry.h"
#include "RegistryImage.h"

// Registrations of the product itself, planted the way the Windows Installer and Add/Remove
// Programs keep them, with stray names where codes belong, and the installed program (or none)
// that decides which registration is in use. From the registry as it stood before the run it
// tells what the cleanup's rules leave: the fuzzer's oracle.
class ProductPlan {
public:
    ProductPlan(RandomRegistry& registry, const std::wstring& appsFolder);
    ~ProductPlan();  // takes away the program it placed

    void Plant();
    RegistryImage Expected(const RegistryImage& before) const;
    std::string Describe() const;

    // Only names of 32 hexadecimal digits are product codes.
    static bool IsPackedCode(const std::wstring& name);

private:
    ProductPlan(const ProductPlan&);
    ProductPlan& operator=(const ProductPlan&);

    struct Registration {
        std::wstring code;           // packed
        std::wstring uninstallName;  // braced
        std::wstring name;           // DisplayName and ProductName
        std::wstring version;
        bool hasVersion;
        bool wow64Uninstall;
        bool inClassesUpgradeCode;
        bool inInstallerUpgradeCode;
    };

    void PlantRegistration(const Registration& registration);
    void PlantStrayEntries(const wchar_t* passKey, bool installProperties, std::vector<std::wstring>& names);
    void PlantUpgradeCodeStrays(const wchar_t* parent);
    void PlaceApp();
    std::wstring AppVersion() const;
    bool IsUsed(const Registration& registration) const;

    RandomRegistry& registry_;
    std::wstring appsFolder_;
    int app_;          // index into the table of program choices
    int appLocation_;  // which of the four places
    std::vector<Registration> registrations_;
    std::vector<std::wstring> strayProducts_;
    std::vector<std::wstring> strayAdvertised_;
    bool keptEntry_;
};
