#pragma once

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace qor {

// Names read by enumeration hold at most 259 characters and the terminator.
const DWORD kRegistryNameCapacity = 260;

// The registry as a run that changes nothing sees it. While an overlay is active, RegKey deletes
// and creates nothing: it notes here what it would have deleted or created, and every read through
// RegKey sees the registry as if that had been done. Keys are named by their root and their path
// under it, letter case aside, as the registry compares them.
class RegistryOverlay {
public:
    RegistryOverlay();   // becomes the active overlay
    ~RegistryOverlay();  // and stops being it

    // Null while the registry is changed for real.
    static RegistryOverlay* Active();

    // The key itself or one above it was deleted (and not created again since).
    bool IsKeyDeleted(HKEY root, const std::wstring& path) const;
    bool IsValueDeleted(HKEY root, const std::wstring& keyPath, const wchar_t* name) const;
    // A key that did not exist and was created: it holds nothing.
    bool IsCreated(HKEY root, const std::wstring& path) const;

    void DeleteKey(HKEY root, const std::wstring& path);
    void DeleteValue(HKEY root, const std::wstring& keyPath, const wchar_t* name);
    void CreateKey(HKEY root, const std::wstring& path);

    // What an enumeration of a key still shows, entry by entry in the registry's own order: the
    // name, or the error the registry gives at that place. Null when nothing of the key is hidden,
    // so that the registry's own answers stand.
    struct Entry {
        LONG result;
        std::wstring name;
    };
    typedef std::vector<Entry> Listing;
    const Listing* SubKeys(HKEY root, const std::wstring& path, HKEY key);
    const Listing* Values(HKEY root, const std::wstring& path, HKEY key);

    // What a run that changes the registry would have deleted: whole keys (each with what it
    // holds) and single values.
    int DeletedKeys() const { return deletedKeyCount_; }
    int DeletedValues() const { return deletedValueCount_; }

private:
    RegistryOverlay(const RegistryOverlay&);
    RegistryOverlay& operator=(const RegistryOverlay&);

    void Forget();

    std::set<std::wstring> deletedKeys_;
    std::set<std::wstring> createdKeys_;
    std::map<std::wstring, std::set<std::wstring>> deletedValues_;  // by key
    std::set<std::wstring> keysMissingSubKeys_;                     // parents of deleted keys
    std::map<std::wstring, Listing> subKeyListings_;
    std::map<std::wstring, Listing> valueListings_;
    int deletedKeyCount_;
    int deletedValueCount_;
    RegistryOverlay* previous_;
};

} // namespace qor
