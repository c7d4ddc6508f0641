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

    // The overlay's name of a key, "<root>\<PATH>", the same for every spelling of it; a
    // RegKey works it out once, when it opens the key. And the name of a subkey of one so named.
    static std::wstring KeyId(HKEY root, const std::wstring& path);
    static std::wstring SubKeyId(const std::wstring& id, const wchar_t* name);
    static std::wstring ParentId(const std::wstring& id);

    // The key itself or one above it was deleted (and not created again since).
    bool IsKeyDeleted(const std::wstring& id) const;
    bool IsValueDeleted(const std::wstring& id, const wchar_t* name) const;
    // A key that did not exist and was created: it holds nothing.
    bool IsCreated(const std::wstring& id) const;

    void DeleteKey(const std::wstring& id);
    void DeleteValue(const std::wstring& id, const wchar_t* name);
    void CreateKey(const std::wstring& id);

    // What an enumeration of a key still shows, entry by entry in the registry's own order: the
    // name, or the error the registry gives at that place. Null when nothing of the key is hidden,
    // so that the registry's own answers stand.
    struct Entry {
        LONG result;
        std::wstring name;
    };
    typedef std::vector<Entry> Listing;
    const Listing* SubKeys(const std::wstring& id, HKEY key);
    const Listing* Values(const std::wstring& id, HKEY key);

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
