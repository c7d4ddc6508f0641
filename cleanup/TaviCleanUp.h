#pragma once

#include <vector>

#include "String.h"

namespace qor {

// What one run of the cleanup tool collects: the packed product codes of the registrations it
// deleted (the bad-code list) and the registrations it judged to be in use.
class TaviCleanUp {
public:
    static const int kBadCodeCapacity = 10;

    TaviCleanUp();
    virtual ~TaviCleanUp();

    // Lists a code for the component and feature passes, unless the list is full, the code is
    // empty or a listed code already covers it.
    void RecordBadCode(const wchar_t* code);

    String badCodes[kBadCodeCapacity];
    int count;
    String usedUninstallKey;
    String usedInstallCode;  // the last one judged in use
    std::vector<String> usedInstallCodes;  // every one judged in use, in the order met
    String keepUninstallKey;

private:
    TaviCleanUp(const TaviCleanUp&);
    TaviCleanUp& operator=(const TaviCleanUp&);
};

// Does any of the first n slots occur inside the text, ignoring the case of A to Z?
bool ContainsAnyNoCase(const wchar_t* text, const String* slots, int n);

// Is the text a product code as the Windows Installer names its keys and values: exactly 32
// hexadecimal digits?
bool IsPackedCode(const wchar_t* text);

} // namespace qor
