#include "ProductFolders.h"

#include "AppExeLocations.h"
#include "FileHelpers.h"
#include "RemovalListing.h"

namespace qor {

namespace {

// Every folder and shortcut earlier installations may have left, in the order of a full removal.
// Folders carry no trailing backslash and no wildcard, so each goes with all it holds. The
// parent folders ("Orvane Corporation", "Orvane(R) Corporation") always stay.
const wchar_t* const kProductFolders[] = {
    /*  1 */ L"C:\\Program Files\\Orvane Corporation\\Orvane Tavi",
    /*  2 */ L"C:\\Program Files\\Orvane Corporation\\Orvane Velloran",
    /*  3 */ L"C:\\Program Files\\Common Files\\Orvane Corporation\\Pelmat",
    /*  4 */ L"C:\\Program Files\\Common Files\\Orvane Corporation\\Verant Filters",
    /*  5 */ L"C:\\Program Files\\Common Files\\Orvane Corporation\\TaviAgent",
    /*  6 */ L"C:\\Program Files (x86)\\Orvane Corporation\\Orvane Tavi",
    /*  7 */ L"C:\\Program Files (x86)\\Orvane Corporation\\Orvane Velloran",
    /*  8 */ L"C:\\Program Files (x86)\\Common Files\\Orvane Corporation\\Pelmat",
    /*  9 */ L"C:\\Program Files (x86)\\Common Files\\Orvane Corporation\\Verant Filters",
    /* 10 */ L"C:\\Program Files (x86)\\Common Files\\Orvane Corporation\\TaviAgent",
    /* 11 */ L"C:\\Users\\Public\\Desktop\\Orvane(R) Tavi.lnk",
    /* 12 */ L"C:\\Users\\All Users\\Microsoft\\Windows\\Start Menu\\Programs\\Orvane(R) Tavi.lnk",
    /* 13 */ L"C:\\Users\\All Users\\Microsoft\\Windows\\Start Menu\\Programs\\Orvane Corporation\\Orvane(R) Tavi",
    /* 14 */ L"C:\\Users\\Public\\Desktop\\Orvane(R) Velloran.lnk",
    /* 15 */ L"C:\\Users\\All Users\\Microsoft\\Windows\\Start Menu\\Programs\\Orvane(R) Velloran.lnk",
    /* 16 */ L"C:\\Users\\All Users\\Microsoft\\Windows\\Start Menu\\Programs\\Orvane Corporation\\Orvane(R) Velloran",
    /* 17 */ L"C:\\Users\\Public\\Desktop\\Orvaner Velloran.lnk",
    /* 18 */ L"C:\\Users\\Public\\Desktop\\Orvane\u00AE Velloran.lnk",
    /* 19 */ L"C:\\Users\\All Users\\Microsoft\\Windows\\Start Menu\\Programs\\Orvaner Velloran.lnk",
    /* 20 */ L"C:\\Users\\All Users\\Microsoft\\Windows\\Start Menu\\Programs\\Orvane\u00AE Velloran.lnk",
    /* 21 */ L"C:\\Users\\All Users\\Microsoft\\Windows\\Start Menu\\Programs\\Orvane(R) Corporation\\Orvaner Velloran",
    /* 22 */ L"C:\\Users\\All Users\\Microsoft\\Windows\\Start Menu\\Programs\\Orvane(R) Corporation\\Orvane\u00AE Velloran",
};
const int kFolderCount = sizeof kProductFolders / sizeof kProductFolders[0];

// For the installation found first, by its TaviApp.exe location (in the order of
// kAppExeLocations): what goes (entry numbers of the list above, in order). The installation
// keeps its program folder, the shared folders of its own Program Files tree and its own product
// name's shortcuts; entries 17 to 22 stay whenever an installation is found.
const int kRemovedPerInstallation = 9;
const int kRemovedBesides[kAppExeLocationCount][kRemovedPerInstallation] = {
    /* Program Files (x86), Orvane Tavi     */ {1, 2, 3, 4, 5, 7, 14, 15, 16},
    /* Program Files, Orvane Tavi           */ {2, 6, 7, 8, 9, 10, 14, 15, 16},
    /* Program Files (x86), Orvane Velloran */ {1, 2, 3, 4, 5, 6, 11, 12, 13},
    /* Program Files, Orvane Velloran       */ {1, 6, 7, 8, 9, 10, 11, 12, 13},
};

void RemoveAll() {
    for (int i = 0; i < kFolderCount; ++i)
        DeletePath(kProductFolders[i]);
}

void RemoveAllBut(int appExeLocation) {
    for (int number : kRemovedBesides[appExeLocation])
        DeletePath(kProductFolders[number - 1]);
}

} // namespace

void RemoveProductFolders(bool keepDetected) { RemoveProductFoldersNotOf(keepDetected ? FindAppExeLocation() : -1); }

void RemoveProductFoldersNotOf(int appExeLocation) {
    RemovalListing listing;
    if (appExeLocation >= 0 && appExeLocation < kAppExeLocationCount)
        RemoveAllBut(appExeLocation);
    else
        RemoveAll();
}

} // namespace qor
