/*
 * Runs the terminal-server suite check against real registry data and counts how often one run
 * asks WMI whether the system is 64-bit. The fixture reads the present value before a test and
 * puts it back after it, so a test body may overwrite or delete the value freely. The WMI test
 * routes the COM creation call through a counting function that hands on to the real one, so the
 * answers stay real while the count grows. The count spans two callers, the command builder and
 * the direct check, which have to share one answer.
 */
#include "SystemChecks.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImportPatch.h"
#include "InstallerCommand.h"
#include "Wmi.h"

// "ProductSuite" values written into the prefix's real registry; the original value comes back
// afterwards.

namespace {

const wchar_t kProductOptions[] = L"System\\CurrentControlSet\\Control\\ProductOptions";

struct SavedValue {
    bool present = false;
    DWORD type = 0;
    std::vector<BYTE> data;
};

class ProductSuite : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductOptions, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
        DWORD size = 0;
        // The first query passes no buffer and yields the type and the size; the second fetches
        // the data into a buffer of that size.
        if (RegQueryValueExW(key_, L"ProductSuite", nullptr, &saved_.type, nullptr, &size) == ERROR_SUCCESS) {
            saved_.present = true;
            saved_.data.resize(size);
            RegQueryValueExW(key_, L"ProductSuite", nullptr, &saved_.type, saved_.data.data(), &size);
        }
    }
    void TearDown() override {
        // A value that was absent before the test is deleted, not stored empty, so the registry
        // ends as it began.
        if (saved_.present)
            RegSetValueExW(key_, L"ProductSuite", 0, saved_.type, saved_.data.data(), static_cast<DWORD>(saved_.data.size()));
        else
            RegDeleteValueW(key_, L"ProductSuite");
        RegCloseKey(key_);
    }
    // The length is passed explicitly, so zeros inside the bytes reach the registry and data
    // without a terminator can be stored as well.
    void Store(DWORD type, const std::string& bytes) {
        RegSetValueExA(key_, "ProductSuite", 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size()));
    }

    HKEY key_ = nullptr;
    SavedValue saved_;
};

} // namespace

TEST_F(ProductSuite, EntriesAreMatchedWholeAndWithCase) {
    struct Case {
        const char* what;
        DWORD type;
        // The literals need their lengths: built from a bare literal, the string would end at the
        // first zero. "Enterprise\0Blade\0\0" is 10 + 1 + 5 + 1 + 1 = 18 bytes.
        std::string bytes;  // as stored
        bool contains;
    } cases[] = {
        {"first entry", REG_MULTI_SZ, std::string("Terminal Server\0Enterprise\0\0", 28), true},
        {"later entry", REG_MULTI_SZ, std::string("Enterprise\0Terminal Server\0\0", 28), true},
        {"absent", REG_MULTI_SZ, std::string("Enterprise\0Blade\0\0", 18), false},
        {"other letter case", REG_MULTI_SZ, std::string("terminal server\0\0", 17), false},
        {"only a part", REG_MULTI_SZ, std::string("Terminal Server Lite\0\0", 22), false},
        {"after an empty entry", REG_MULTI_SZ, std::string("Enterprise\0\0Terminal Server\0\0", 29), false},
        {"plain string", REG_SZ, std::string("Terminal Server\0", 16), false},
        {"empty list", REG_MULTI_SZ, std::string("\0", 1), false},
        {"no data", REG_MULTI_SZ, std::string(), false},
        {"stored without terminators", REG_MULTI_SZ, std::string("Terminal Server"), true},
    };
    for (const Case& c : cases) {
        Store(c.type, c.bytes);
        EXPECT_EQ(ProductSuiteContains("Terminal Server"), c.contains) << c.what;
    }
    RegDeleteValueW(key_, L"ProductSuite");
    EXPECT_FALSE(ProductSuiteContains("Terminal Server")) << "missing value";
}

TEST(TerminalServer, CheckAndInstallModeEndNormally) {
    // Wine reports no terminal-server suite; the check must answer and the step must return.
    EXPECT_FALSE(HasTerminalSuite());
    EnterTerminalInstallMode();
}

namespace {

typedef HRESULT(WINAPI* CoCreateInstanceFunction)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);
CoCreateInstanceFunction g_coCreateInstance = nullptr;
int g_instancesMade = 0;

// Needs g_coCreateInstance to be set before the first call arrives, since it forwards there.
HRESULT WINAPI CountingCoCreateInstance(REFCLSID type, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object) {
    ++g_instancesMade;
    return g_coCreateInstance(type, outer, context, iid, object);
}

} // namespace

// Every WMI question makes a locator of its own, so the locators made count the questions. The
// installer command asks first, the cleanup tool and the runtime package after it; nothing else
// in this program asks before this test.
TEST(Architecture, IsAskedOfWmiOncePerRun) {
    bool answers[4] = {};
    {
        testenv::ImportPatch spy("ole32.dll", "CoCreateInstance", reinterpret_cast<void*>(&CountingCoCreateInstance));
        ASSERT_TRUE(spy.Patched());
        g_coCreateInstance = reinterpret_cast<CoCreateInstanceFunction>(spy.Original());
        qor::String command;
        BuildInstallerCommand(L"/APP /v/qn", command, L"Orvane(R) Tavi.msi");
        // The builder's answer shows only in its text: the x64 folder appears in the command when
        // it took the system for 64-bit.
        answers[0] = command.Find(L"x64\\", 0) >= 0;
        for (int i = 1; i < 4; ++i)
            answers[i] = OsIs64Bit();
    }
    // Checked before the direct question below, so whatever that one asks of WMI cannot enter the
    // count.
    EXPECT_EQ(g_instancesMade, 1);
    bool expected = qor::IsOs64Bit();
    for (bool answer : answers)
        EXPECT_EQ(answer, expected);
}
