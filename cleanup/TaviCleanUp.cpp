#include "TaviCleanUp.h"

#include <wchar.h>

#include "LogFile.h"

namespace qor {

namespace {

const wchar_t kLoggerName[] = L"TaviLog";
const wchar_t kOverrunLine[] = L"*** GUID Buffer overrun. Increase array length ***";
// The Add/Remove Programs entry that counts as in use whenever the installed program's version
// is known.
const wchar_t kKeepUninstallKey[] = L"{5D1A6C03-4E72-49B8-A3F5-60C8E2B91D47}";
const int kPackedCodeLength = 32;

bool IsHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f'); }

// The C runtime's folding in the "C" locale: A to Z only, every other character as it is.
String Lowered(const wchar_t* text) {
    String copy(text ? text : L"");
    std::size_t size = static_cast<std::size_t>(copy.Length()) + 1;
    _wcslwr_s(copy.Reserve(size), size);
    return copy;
}

} // namespace

TaviCleanUp::TaviCleanUp() : count(0), usedUninstallKey(L""), usedInstallCode(L""), keepUninstallKey(kKeepUninstallKey) {}

TaviCleanUp::~TaviCleanUp() {}

// The overrun test comes first: once the list is full every call reports it, whatever the code.
void TaviCleanUp::RecordBadCode(const wchar_t* code) {
    if (count > kBadCodeCapacity - 1) {
        CLOGFile::Get(kLoggerName)->LogW(kOverrunLine);
        return;
    }
    String copy(code ? code : L"");
    if (copy.IsEmpty() || ContainsAnyNoCase(copy.Text(), badCodes, count))
        return;
    badCodes[count] = copy;
    ++count;
}

// A slot without any text matches nothing: only listed codes can cover a text.
bool ContainsAnyNoCase(const wchar_t* text, const String* slots, int n) {
    String lowered = Lowered(text);
    for (int i = 0; i < n; ++i) {
        if (!slots[i].HasBuffer())
            continue;
        if (ContainsText(lowered.Text(), Lowered(slots[i].Text()).Text()))
            return true;
    }
    return false;
}

bool IsPackedCode(const wchar_t* text) {
    if (!text)
        return false;
    int length = 0;
    for (; text[length]; ++length)
        if (length == kPackedCodeLength || !IsHexDigit(text[length]))
            return false;
    return length == kPackedCodeLength;
}

} // namespace qor
