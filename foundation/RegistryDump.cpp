#include "RegistryDump.h"

#include "LogFile.h"
#include "RegKey.h"
#include "String.h"

namespace qor {

namespace {

const wchar_t kLoggerName[] = L"TaviLog";
const wchar_t kCouldNotOpen[] = L"Could not open HKEY_0x%x\\%s";
const wchar_t kKeyLine[] = L"HKEY_0x%x\\%s\\";
const wchar_t kValueLine[] = L"HKEY_0x%x\\%s\\%s";
const wchar_t kRootValueLine[] = L"HKEY_0x%x\\%s";
const wchar_t kChildPath[] = L"%s\\%s";
const wchar_t kStringValue[] = L"%s = %s";
const wchar_t kDwordValue[] = L"%s = 0x%x";
const wchar_t kOtherValue[] = L"%s =";

// Predefined roots are printed as 32-bit numbers in both builds (HKEY_0x80000001).
unsigned int RootNumber(HKEY root) { return static_cast<unsigned int>(reinterpret_cast<ULONG_PTR>(root)); }

String ChildPath(const wchar_t* parent, const String& name) {
    String child;
    if (*parent)
        child.Format(kChildPath, parent, name.Text());
    else
        child = name;
    return child;
}

String ValueLine(const RegKey& key, const String& name) {
    String line;
    switch (key.ValueType(name.Text())) {
    case REG_SZ: {
        String text(L"");  // a value without data shows nothing, not the text read before
        key.QueryString(name.Text(), text);
        line.Format(kStringValue, name.Text(), text.Text());
        break;
    }
    case REG_DWORD: {
        DWORD value = 0;
        key.QueryDword(name.Text(), value);
        line.Format(kDwordValue, name.Text(), value);
        break;
    }
    default:
        line.Format(kOtherValue, name.Text());
        break;
    }
    return line;
}

// Subkeys from the last index down: the same order as the cleanup's walks, which delete as they go.
void DumpSubKeys(HKEY root, const wchar_t* path, const RegKey& key) {
    String name;
    for (DWORD index = key.SubKeyCount() - 1; key.EnumSubKey(index, name) == ERROR_SUCCESS; --index)
        DumpRegistry(root, ChildPath(path, name).Text());
}

void DumpValues(HKEY root, const wchar_t* path, const RegKey& key) {
    CLOGFile* log = CLOGFile::Get(kLoggerName);
    String name;
    for (DWORD index = 0; key.EnumValueName(index, name) == ERROR_SUCCESS; ++index) {
        String line = ValueLine(key, name);
        if (*path)
            log->LogW(kValueLine, RootNumber(root), path, line.Text());
        else
            log->LogW(kRootValueLine, RootNumber(root), line.Text());
    }
}

} // namespace

void DumpRegistry(HKEY root, const wchar_t* path) {
    const wchar_t* shown = path ? path : L"";
    RegKey key;
    if (key.Open(root, path) != ERROR_SUCCESS) {
        CLOGFile::Get(kLoggerName)->LogW(kCouldNotOpen, RootNumber(root), shown);
        return;
    }
    CLOGFile::Get(kLoggerName)->LogW(kKeyLine, RootNumber(root), shown);
    DumpSubKeys(root, shown, key);
    DumpValues(root, shown, key);
}

} // namespace qor
