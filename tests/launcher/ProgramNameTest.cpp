#include "ProgramName.h"

#include <gtest/gtest.h>

#include <string>

#include "TestEnvironment.h"

TEST(ProgramName, TheArgumentsAreWhatFollowsTheNameAndItsBlanks) {
    struct Case {
        const wchar_t* commandLine;
        const wchar_t* arguments;
    } cases[] = {
        {L"\"C:\\Setup Files\\Stagehand.exe\" /APP /v/qn", L"/APP /v/qn"},
        {L"\"C:\\Setup Files\\Stagehand.exe\"", L""},
        {L"\"C:\\Setup Files\\Stagehand.exe\"   ", L""},
        {L"\"C:\\Setup Files\\Stagehand.exe\" \t /x", L"/x"},
        {L"C:\\Setup\\Stagehand.exe /APP", L"/APP"},
        {L"C:\\Setup\\Stagehand.exe\t/APP", L"/APP"},
        {L"Stagehand.exe", L""},
        {L"C:\\Setup Files\\Stagehand.exe /s", L"Files\\Stagehand.exe /s"},
        // Quotes toggle anywhere in the name: what follows a closing quote still belongs to it.
        {L"\"C:\\Setup\\Stagehand.exe\"/v/qn", L""},
        {L"C:\\\"Setup Files\"\\Stagehand.exe /x", L"/x"},
        {L"\"C:\\Setup\\Stagehand.exe", L""},
        {L"\"C:\\Setup\\Stagehand.exe\"x\" y\" /s", L"/s"},
        // Every control character counts as a blank, the way the C runtime reads it.
        {L"Stagehand.exe\x01\x1f/s", L"/s"},
        // A line that begins with a blank has an empty program name.
        {L"  /APP /x", L"/APP /x"},
        {L"", L""},
        {L"\"\"", L""},
        {L"\"\" /APP", L"/APP"},
        {L"\"C:\\\u30bb\u30c3\u30c8\u30a2\u30c3\u30d7\\Stagehand.exe\" /v\"DIR=\u041f\u0430\u043f\u043a\u0430\"",
         L"/v\"DIR=\u041f\u0430\u043f\u043a\u0430\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::wstring(SkipProgramName(c.commandLine)), c.arguments)
            << "command line: " << testenv::Narrow(c.commandLine);
    EXPECT_EQ(std::wstring(SkipProgramName(nullptr)), L"");
}
