#pragma once

#include "String.h"

struct IWbemLocator;
struct IWbemServices;
struct IEnumWbemClassObject;
struct IWbemClassObject;

namespace qor {

// One WQL query ("select * from <class>") against ROOT\CIMV2 and the properties of its first row.
class WMI {
public:
    WMI();
    virtual ~WMI();

    int Query(const wchar_t* className);
    int GetProperty(String& value, const wchar_t* name);
    int ReleaseAll();

private:
    WMI(const WMI&);
    WMI& operator=(const WMI&);
    int Connect();

    IWbemLocator* locator_;
    IWbemServices* services_;
    IEnumWbemClassObject* rows_;
    IWbemClassObject* row_;
    bool connected_;
    bool ownsCom_;  // this object's CoInitialize succeeded and is still to be balanced
};

// Is the operating system 64-bit? ("OSArchitecture" of Win32_OperatingSystem begins with "64")
bool IsOs64Bit();

} // namespace qor
