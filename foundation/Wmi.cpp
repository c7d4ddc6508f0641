#include "Wmi.h"

#include <windows.h>
#include <comdef.h>
#include <wbemidl.h>

#include <exception>

#include "LogFile.h"
#include "OwnedHandle.h"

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
const wchar_t kWmiTimedOutLine[] = L"WMI: OSArchitecture query did not answer within 30 s; GetNativeSystemInfo says %s";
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

unsigned long g_timeLimitMs = kWmiTimeLimitMs;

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

const wchar_t* AnswerName(bool is64) { return is64 ? k64BitAnswer : k32BitAnswer; }

// A broken WMI must not turn 64-bit Windows into a 32-bit one without a word: that would install
// the 32-bit package. Said once per process, however often the question is asked.
LONG g_said = 0;

bool FirstToSay() { return InterlockedExchange(&g_said, 1) == 0; }

bool AnswerWithoutWmi(int error) {
    bool is64 = NativeSystemIs64Bit();
    if (FirstToSay())
        CLOGFile::Get(kLoggerName)->LogW(kWmiFailedLine, error, AnswerName(is64));
    return is64;
}

bool AnswerAfterTheTimeLimit() {
    bool is64 = NativeSystemIs64Bit();
    if (FirstToSay())
        CLOGFile::Get(kLoggerName)->LogW(kWmiTimedOutLine, AnswerName(is64));
    return is64;
}

// The query itself: 0 and the answer, or the error of the call that failed (1: no row).
int AskWmi(bool& is64) {
    String architecture;
    WMI wmi;
    int result = wmi.Query(kOperatingSystemClass);
    if (result < 0)
        return result;
    result = wmi.GetProperty(architecture, kArchitectureProperty);
    if (result != 0)
        return result;
    is64 = architecture.Find(L"64", 0) == 0;
    wmi.ReleaseAll();
    return 0;
}

// One question, shared by the thread that asks and the worker that queries. Whichever lets go
// last frees it: a worker that answers after the asker stopped waiting still writes into memory
// of its own, and touches nothing else of the process (no logger: the process may be ending).
class ArchitectureQuestion {
public:
    ArchitectureQuestion() : holders_(2), result_(E_UNEXPECTED), is64_(false) {}

    void LetGo() {
        if (InterlockedDecrement(&holders_) == 0)
            delete this;
    }

    // On the worker. Its WMI object initialises COM on the worker's thread, so the question runs
    // in an apartment of its own, whatever the asker's thread has.
    void Ask() {
        try {
            result_ = AskWmi(is64_);
        } catch (...) {
            failure_ = std::current_exception();  // the asker's caller handles it, as before
        }
    }

    // On the asker, once the worker has ended.
    bool Answer() const {
        if (failure_)
            std::rethrow_exception(failure_);
        return result_ == 0 ? is64_ : AnswerWithoutWmi(result_);
    }

private:
    ~ArchitectureQuestion() {}
    ArchitectureQuestion(const ArchitectureQuestion&);
    ArchitectureQuestion& operator=(const ArchitectureQuestion&);

    LONG holders_;
    int result_;
    bool is64_;
    std::exception_ptr failure_;
};

DWORD WINAPI AskOnWorker(void* parameter) {
    ArchitectureQuestion* question = static_cast<ArchitectureQuestion*>(parameter);
    question->Ask();
    question->LetGo();
    return 0;
}

// Lets go of the asker's share when the question goes out of scope, on every way out.
class AskerShare {
public:
    explicit AskerShare(ArchitectureQuestion* question) : question_(question) {}
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the count starts at two, so the asker's share outlives a LetGo of the worker's
    ~AskerShare() { question_->LetGo(); }
    ArchitectureQuestion* Get() const { return question_; }

private:
    AskerShare(const AskerShare&);
    AskerShare& operator=(const AskerShare&);
    ArchitectureQuestion* question_;
};

} // namespace

void SetWmiTimeLimitForTests(unsigned long milliseconds) { g_timeLimitMs = milliseconds; }

// The worker is never ended from outside: a thread killed inside COM could leave a lock held for
// the rest of the process. One that does not answer is left waiting; it ends with the process.
bool IsOs64Bit() {
    AskerShare question(new ArchitectureQuestion());
    OwnedHandle worker(CreateThread(nullptr, 0, AskOnWorker, question.Get(), 0, nullptr));
    if (!worker.IsValid()) {
        int error = HRESULT_FROM_WIN32(GetLastError());
        question.Get()->LetGo();  // the worker's share, which no worker holds
        return AnswerWithoutWmi(error);
    }
    if (WaitForSingleObject(worker.Get(), g_timeLimitMs) != WAIT_OBJECT_0)
        return AnswerAfterTheTimeLimit();
    return question.Get()->Answer();
}

} // namespace qor
