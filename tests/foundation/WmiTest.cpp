#include "Wmi.h"

#include <windows.h>

#include <gtest/gtest.h>

// Wine's WMI answers "64-bit" for OSArchitecture: these tests run on the real service.

TEST(Wmi, SeesA64BitSystemTwiceInARow) {
    // The second query of the process finds the COM security already set.
    EXPECT_TRUE(qor::IsOs64Bit());
    EXPECT_TRUE(qor::IsOs64Bit());
}

namespace {

struct ComThreadResult {
    bool is64 = false;
    HRESULT afterwards = E_FAIL;
};

DWORD WINAPI QueryOnComThread(void* parameter) {
    ComThreadResult* result = static_cast<ComThreadResult*>(parameter);
    CoInitialize(nullptr);
    result->is64 = qor::IsOs64Bit();
    // COM must still be initialised once: the WMI object balanced only its own initialisation.
    result->afterwards = CoInitialize(nullptr);
    CoUninitialize();
    CoUninitialize();
    return 0;
}

} // namespace

TEST(Wmi, WorksOnAThreadThatAlreadyHasCom) {
    ComThreadResult result;
    HANDLE thread = CreateThread(nullptr, 0, QueryOnComThread, &result, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_TRUE(result.is64);
    EXPECT_EQ(result.afterwards, S_FALSE);
}

TEST(Wmi, EmptyClassNameQueriesNothing) {
    qor::WMI wmi;
    EXPECT_EQ(wmi.Query(L""), 1);
    EXPECT_EQ(wmi.Query(nullptr), 1);
}

TEST(Wmi, ReadsStringAndIntegerPropertiesOfTheFirstRow) {
    qor::WMI wmi;
    ASSERT_EQ(wmi.Query(L"Win32_OperatingSystem"), 0);
    qor::String architecture;
    ASSERT_EQ(wmi.GetProperty(architecture, L"OSArchitecture"), 0);
    EXPECT_EQ(architecture.Compare(L"64-bit"), 0);

    // An integer property arrives as its decimal text (18: the Windows NT family).
    qor::String type;
    ASSERT_EQ(wmi.GetProperty(type, L"OSType"), 0);
    EXPECT_EQ(type.Compare(L"18"), 0);

    // A second query on the same object reuses the connection.
    ASSERT_EQ(wmi.Query(L"Win32_OperatingSystem"), 0);
    qor::String again;
    EXPECT_EQ(wmi.GetProperty(again, L"OSArchitecture"), 0);
    EXPECT_EQ(again.Compare(L"64-bit"), 0);
}
