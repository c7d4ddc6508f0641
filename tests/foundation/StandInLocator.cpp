/*
 * Answers COM's request for the WMI locator. Without a mode in the environment, DllGetClassObject
 * hands the request to the system's wbemprox.dll; with one, g_factory creates a Locator whose
 * ConnectServer fails, in hang mode only after the answer event is set. The mode is read again at
 * each use, so nothing is remembered between calls. Named events link the library to the test's
 * process: one lets a waiting call go on, the other reports the last release.
 */
#include <windows.h>
#include <wbemidl.h>

#include <string>

#include "StandInLocator.h"

// An in-process COM server for the WMI locator's class id; see StandInLocator.h.

namespace {

std::wstring Mode() {
    // The buffer holds 15 characters and the terminator. For a longer value the call returns the
    // size it needs, 16 or more, so such a value counts as unset, while "hang" gives 4 and is
    // accepted.
    wchar_t value[16] = {};
    DWORD length = GetEnvironmentVariableW(standin::kModeVariable, value, 16);
    return length > 0 && length < 16 ? value : L"";
}

// Manual-reset, so that it stays set for whoever looks after the setter.
HANDLE NamedEvent(const wchar_t* name) { return CreateEventW(nullptr, TRUE, FALSE, name); }

class Locator : public IWbemLocator {
public:
    Locator() : references_(1) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IWbemLocator))
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IWbemLocator*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG left = InterlockedDecrement(&references_);
        if (left == 0) {
            // Opens the event if the waiting program has already created it. Otherwise this handle
            // is the only one, and the signal vanishes with CloseHandle, so the waiter must create
            // the event first.
            HANDLE released = NamedEvent(standin::kReleasedEvent);
            SetEvent(released);
            CloseHandle(released);
            delete this;
        }
        return left;
    }

    HRESULT STDMETHODCALLTYPE ConnectServer(const BSTR, const BSTR, const BSTR, const BSTR, long, const BSTR,
                                            IWbemContext*, IWbemServices** services) override {
        if (services)
            *services = nullptr;
        if (Mode() == standin::kHangMode) {
            HANDLE answer = NamedEvent(standin::kAnswerEvent);
            WaitForSingleObject(answer, INFINITE);
            CloseHandle(answer);
        }
        return WBEM_E_FAILED;
    }

private:
    // Private, so that only Release can end a locator.
    virtual ~Locator() {}
    LONG references_;
};

class Factory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory))
            return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    // One factory for the life of the library, which never unloads.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // The locator starts with one reference. A successful QueryInterface makes it two and
        // Release leaves the caller's one; after E_NOINTERFACE Release reaches zero, which deletes
        // the locator and sets the released event too.
        Locator* locator = new Locator();
        HRESULT result = locator->QueryInterface(iid, object);
        locator->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

typedef HRESULT(STDAPICALLTYPE* GetClassObjectFunction)(REFCLSID, REFIID, void**);

// The system's own locator library, for the processes that are not under test.
HRESULT ForwardToTheSystem(REFCLSID type, REFIID iid, void** object) {
    wchar_t path[MAX_PATH] = {};
    UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH - 16)
        return CLASS_E_CLASSNOTAVAILABLE;
    lstrcatW(path, L"\\wbem\\wbemprox.dll");  // where Windows keeps it, as Wine does
    HMODULE system = LoadLibraryW(path);  // kept: its objects may outlive any call here
    // Through void*: FARPROC is a function pointer of another signature.
    GetClassObjectFunction get = system ? reinterpret_cast<GetClassObjectFunction>(
                                              reinterpret_cast<void*>(GetProcAddress(system, "DllGetClassObject")))
                                        : nullptr;
    return get ? get(type, iid, object) : CLASS_E_CLASSNOTAVAILABLE;
}

} // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID type, REFIID iid, void** object) {
    if (Mode().empty())
        return ForwardToTheSystem(type, iid, object);
    return g_factory.QueryInterface(iid, object);
}

// Refusing to unload keeps g_factory valid, whose reference counts are constants, and the code of
// a ConnectServer call that still waits.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
