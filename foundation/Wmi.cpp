#include "Wmi.h"

#include <windows.h>
#include <comdef.h>
#include <wbemidl.h>

#include "LogFile.h"

namespace qor {

namespace {

const wchar_t kNamespace[] = L"ROOT\\CIMV2";
const wchar_t kQueryLanguage[] = L"WQL";
const wchar_t kQueryFormat[] = L"select * from %s";
const HRESULT kSecurityAlreadySet = static_cast<HRESULT>(0x80010119L);  // RPC_E_TOO_LATE
const wchar_t kOperatingSystemClass[] = L"Win32_OperatingSystem";
const wchar_t kArchitectureProperty[] = L"OSArchitecture";
const wchar_t kLoggerName[] = L"TaviLog";
const wchar_t kWmiFailedLine[] = L"WMI: OSArchitecture query failed - errCode = %#x; GetNativeSystemInfo says %s";
const wchar_t k64BitAnswer[] = L"64-bit";
const wchar_t k32BitAnswer[] = L"32-bit";

// A BSTR for one call; running out of memory raises a COM error, as _bstr_t does.
class Bstr {
public:
    explicit Bstr(const wchar_t* text) : value_(SysAllocString(text)) {
        if (!value_)
            throw _com_error(E_OUTOFMEMORY);
    }
    ~Bstr() { SysFreeString(value_); }
    BSTR Get() const { return value_; }

private:
    Bstr(const Bstr&);
    Bstr& operator=(const Bstr&);
    BSTR value_;
};

template <typename Interface>
void Release(Interface*& pointer) {
    if (pointer) {
        pointer->Release();
        pointer = nullptr;
    }
}

// Holds a VARIANT for one property read and clears it on every way out.
class Variant {
public:
    Variant() { VariantInit(&value_); }
    ~Variant() { VariantClear(&value_); }
    VARIANT* Get() { return &value_; }

private:
    Variant(const Variant&);
    Variant& operator=(const Variant&);
    VARIANT value_;
};

} // namespace

WMI::WMI()
    : locator_(nullptr), services_(nullptr), rows_(nullptr), row_(nullptr), connected_(false), ownsCom_(false) {}

WMI::~WMI() {
    ReleaseAll();
    if (ownsCom_)
        CoUninitialize();
}

int WMI::Connect() {
    if (ownsCom_)  // an earlier attempt initialised COM already; do not stack another
        ReleaseAll();
    HRESULT result = ownsCom_ ? S_FALSE : CoInitialize(nullptr);
    if (FAILED(result))
        return result;
    ownsCom_ = true;
    // Only the first initialisation on this thread sets the process's security; a thread that
    // already had COM keeps whatever its owner chose.
    if (result == S_OK) {
        HRESULT security = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                                RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
        if (FAILED(security) && security != kSecurityAlreadySet) {
            CoUninitialize();
            ownsCom_ = false;
            return security;
        }
    }
    result = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                              reinterpret_cast<void**>(&locator_));
    if (FAILED(result))
        return result;
    Bstr space(kNamespace);
    result = locator_->ConnectServer(space.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services_);
    if (FAILED(result))
        return result;
    result = CoSetProxyBlanket(services_, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                               RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    return FAILED(result) ? result : S_OK;
}

int WMI::Query(const wchar_t* className) {
    if (!connected_) {
        int result = Connect();
        if (result < 0)
            return result;
    }
    String name(className);
    if (name.IsEmpty())
        return 1;
    String query;
    query.Format(kQueryFormat, name.Text());
    Release(row_);
    Release(rows_);
    if (!services_)
        return E_POINTER;
    Bstr language(kQueryLanguage);
    Bstr text(query.Text());
    HRESULT result = services_->ExecQuery(language.Get(), text.Get(),
                                          WBEM_FLAG_RETURN_IMMEDIATELY | WBEM_FLAG_FORWARD_ONLY, nullptr, &rows_);
    if (FAILED(result))
        return result;
    connected_ = true;
    return 0;
}

int WMI::GetProperty(String& value, const wchar_t* name) {
    if (!rows_)
        return E_POINTER;
    if (!row_) {
        ULONG returned = 0;
        HRESULT result = rows_->Next(WBEM_INFINITE, 1, &row_, &returned);
        if (FAILED(result))
            return result;
        if (returned == 0)
            return 1;
    }
    Variant property;
    CIMTYPE type = 0;
    HRESULT result = row_->Get(name, 0, property.Get(), &type, nullptr);
    if (FAILED(result))
        return result;
    if (type == CIM_STRING)
        value = V_VT(property.Get()) == VT_BSTR ? V_BSTR(property.Get()) : nullptr;
    else
        value = static_cast<int>(V_I4(property.Get()));
    return 0;
}

int WMI::ReleaseAll() {
    Release(rows_);
    Release(row_);
    Release(services_);
    Release(locator_);
    return 0;
}

namespace {

// The system's own answer, for when WMI has none: a 32-bit program on 64-bit Windows is told the
// machine's architecture, not its own.
bool NativeSystemIs64Bit() {
    SYSTEM_INFO system = {};
    GetNativeSystemInfo(&system);
    switch (system.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
    case PROCESSOR_ARCHITECTURE_IA64:
    case 12:  // PROCESSOR_ARCHITECTURE_ARM64, which older SDKs lack
        return true;
    default:
        return false;
    }
}

// A broken WMI must not turn 64-bit Windows into a 32-bit one without a word: that would install
// the 32-bit package. Said once per process, however often the question is asked.
bool AnswerWithoutWmi(int error) {
    static LONG said = 0;
    bool is64 = NativeSystemIs64Bit();
    if (InterlockedExchange(&said, 1) == 0)
        CLOGFile::Get(kLoggerName)->LogW(kWmiFailedLine, error, is64 ? k64BitAnswer : k32BitAnswer);
    return is64;
}

} // namespace

bool IsOs64Bit() {
    String architecture;
    WMI wmi;
    int result = wmi.Query(kOperatingSystemClass);
    if (result < 0)
        return AnswerWithoutWmi(result);
    result = wmi.GetProperty(architecture, kArchitectureProperty);
    if (result != 0)  // an error, or a query without a row
        return AnswerWithoutWmi(result);
    bool is64 = architecture.Find(L"64", 0) == 0;
    wmi.ReleaseAll();
    return is64;
}

} // namespace qor
