#include "RegistryDump.h"

#include <wchar.h>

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
const wchar_t kTooDeep[] = L"Registry dump stops %d levels deep, subkeys not listed: HKEY_0x%x\\%s";

// Predefined roots are printed as 32-bit numbers in both builds (HKEY_0x80000001).
unsigned int RootNumber(HKEY root) { return static_cast<unsigned int>(reinterpret_cast<ULONG_PTR>(root)); }

// The formatter cuts its result at 1,023 characters. A cut path names another key, often the
// parent itself, which would be dumped again and again; so a path that does not fit whole is
// reported and never opened.
bool FormChildPath(const wchar_t* parent, const String& name, String& child) {
    if (!*parent) {
        child = name;
        return true;
    }
    child.Format(kChildPath, parent, name.Text());
    return static_cast<size_t>(child.Length()) == wcslen(parent) + 1 + static_cast<size_t>(name.Length());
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

void DumpKey(HKEY root, const wchar_t* path, int depth);

// Subkeys from the last index down: the same order as the cleanup's walks, which delete as they go.
void DumpSubKeys(HKEY root, const wchar_t* path, const RegKey& key, int depth) {
    CLOGFile* log = CLOGFile::Get(kLoggerName);
    DWORD count = key.SubKeyCount();
    if (count > 0 && depth >= kMaxDumpDepth) {
        log->LogW(kTooDeep, kMaxDumpDepth, RootNumber(root), path);
        return;
    }
    String name;
    for (DWORD index = count - 1; key.EnumSubKey(index, name) == ERROR_SUCCESS; --index) {
        String child;
        if (FormChildPath(path, name, child))
            DumpKey(root, child.Text(), depth + 1);
        else
            log->LogW(kCouldNotOpen, RootNumber(root), child.Text());
    }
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

// `depth` counts the levels below the key the dump was asked for.
void DumpKey(HKEY root, const wchar_t* path, int depth) {
    const wchar_t* shown = path ? path : L"";
    RegKey key;
    if (key.Open(root, path) != ERROR_SUCCESS) {
        CLOGFile::Get(kLoggerName)->LogW(kCouldNotOpen, RootNumber(root), shown);
        return;
    }
    CLOGFile::Get(kLoggerName)->LogW(kKeyLine, RootNumber(root), shown);
    DumpSubKeys(root, shown, key, depth);
    DumpValues(root, shown, key);
}

} // namespace

void DumpRegistry(HKEY root, const wchar_t* path) { DumpKey(root, path, 0); }

} // namespace qor
