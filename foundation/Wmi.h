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
// The query runs on a thread of its own and gets kWmiTimeLimitMs: a damaged repository or a stuck
// service may never answer, and then the system's own answer decides.
bool IsOs64Bit();

const unsigned long kWmiTimeLimitMs = 30000;

// For test programs that link the foundation library: IsOs64Bit waits this long instead of
// kWmiTimeLimitMs, so that a test of a WMI without an answer does not wait half a minute.
// Nothing in the shipped programs sets it.
void SetWmiTimeLimitForTests(unsigned long milliseconds);

} // namespace qor
