/*
 * Lists the fixed paths and registry names under which the product is found and wipes those on
 * disk. RemoveProductFolders goes through kProductFolders first and then through the wider folders
 * around them, which takes along whatever else lies inside. Nothing checks who made a folder: a
 * real installation at these paths goes just as a planted one does.
 */
#include "ProductPlaces.h"

#include <windows.h>

#include "Files.h"

namespace testenv {

// Same path as the machine's key but for another root; registry names ignore case, so "Software"
// and "SOFTWARE" are the same.
const wchar_t kUserSettingsKey[] = L"Software\\Orvane Corporation\\Orvane Tavi";
const wchar_t kMachineSettingsKey[] = L"SOFTWARE\\Orvane Corporation\\Orvane Tavi";
const wchar_t kLogLevelValue[] = L"LogLevel";
const wchar_t kLogEnableValue[] = L"LogEnable";

// Equal to the second entry of kAppExeLocations; change the two together.
const wchar_t kInstalledApp[] = L"C:\\Program Files\\Orvane Corporation\\Orvane Tavi\\TaviApp.exe";

// The order is part of the meaning: Tavi before Velloran, and for each the x86 folder first.
const wchar_t* const kAppExeLocations[4] = {
    L"C:\\Program Files (x86)\\Orvane Corporation\\Orvane Tavi\\TaviApp.exe",
    L"C:\\Program Files\\Orvane Corporation\\Orvane Tavi\\TaviApp.exe",
    L"C:\\Program Files (x86)\\Orvane Corporation\\Orvane Velloran\\TaviApp.exe",
    L"C:\\Program Files\\Orvane Corporation\\Orvane Velloran\\TaviApp.exe",
};

// A macro so that it joins the endings below into single literals.
#define KIT_START_MENU L"C:\\Users\\All Users\\Microsoft\\Windows\\Start Menu\\Programs"
const wchar_t* const kProductFolders[22] = {
    L"C:\\Program Files\\Orvane Corporation\\Orvane Tavi",
    L"C:\\Program Files\\Orvane Corporation\\Orvane Velloran",
    L"C:\\Program Files\\Common Files\\Orvane Corporation\\Pelmat",
    L"C:\\Program Files\\Common Files\\Orvane Corporation\\Verant Filters",
    L"C:\\Program Files\\Common Files\\Orvane Corporation\\TaviAgent",
    L"C:\\Program Files (x86)\\Orvane Corporation\\Orvane Tavi",
    L"C:\\Program Files (x86)\\Orvane Corporation\\Orvane Velloran",
    L"C:\\Program Files (x86)\\Common Files\\Orvane Corporation\\Pelmat",
    L"C:\\Program Files (x86)\\Common Files\\Orvane Corporation\\Verant Filters",
    L"C:\\Program Files (x86)\\Common Files\\Orvane Corporation\\TaviAgent",
    L"C:\\Users\\Public\\Desktop\\Orvane(R) Tavi.lnk",
    KIT_START_MENU L"\\Orvane(R) Tavi.lnk",
    KIT_START_MENU L"\\Orvane Corporation\\Orvane(R) Tavi",
    L"C:\\Users\\Public\\Desktop\\Orvane(R) Velloran.lnk",
    KIT_START_MENU L"\\Orvane(R) Velloran.lnk",
    KIT_START_MENU L"\\Orvane Corporation\\Orvane(R) Velloran",
    L"C:\\Users\\Public\\Desktop\\Orvaner Velloran.lnk",
    L"C:\\Users\\Public\\Desktop\\Orvane\u00AE Velloran.lnk",
    KIT_START_MENU L"\\Orvaner Velloran.lnk",
    KIT_START_MENU L"\\Orvane\u00AE Velloran.lnk",
    KIT_START_MENU L"\\Orvane(R) Corporation\\Orvaner Velloran",
    KIT_START_MENU L"\\Orvane(R) Corporation\\Orvane\u00AE Velloran",
};

namespace {

// Folders the tests make around the product folders (Wine has no "C:\Users\All Users"), and the
// product's data folder, which setup runs fill.
const wchar_t* const kTestMadeFolders[] = {
    L"C:\\Program Files\\Orvane Corporation",
    L"C:\\Program Files\\Common Files\\Orvane Corporation",
    L"C:\\Program Files (x86)\\Orvane Corporation",
    L"C:\\Program Files (x86)\\Common Files\\Orvane Corporation",
    L"C:\\ProgramData\\Orvane",
    L"C:\\Users\\All Users",
};

} // namespace

// The first loop is not made redundant by the second: the shortcuts on the public desktop lie in
// none of the wider folders, nor are the Start Menu entries reached where "All Users" is a link
// and gets skipped.
void RemoveProductFolders() {
    for (const wchar_t* entry : kProductFolders)
        RemoveTree(entry);
    for (const wchar_t* folder : kTestMadeFolders) {
        // Describes the link itself, not the folder it leads to, which is what lets the test below
        // recognise it. INVALID_FILE_ATTRIBUTES mostly means that the folder is not there.
        DWORD attributes = GetFileAttributesW(folder);
        // On Windows "All Users" is a link to the machine's data folder: never touch that.
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            RemoveTree(folder);
    }
}

} // namespace testenv
