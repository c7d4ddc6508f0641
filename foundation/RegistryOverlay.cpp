#include "RegistryOverlay.h"

#include <stdio.h>
#include <wchar.h>

#include <iterator>

namespace qor {

namespace {

const wchar_t kSeparator = L'\\';
const wchar_t kRootFormat[] = L"%p";
const size_t kRootTextCapacity = 32;

RegistryOverlay* g_active = nullptr;

// The registry compares names without regard to letter case. Most names are plain ASCII, folded
// here; the system folds the others.
std::wstring Folded(const wchar_t* text, size_t length) {
    std::wstring folded(text, length);
    bool plain = true;
    for (wchar_t& c : folded) {
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
        else if (c >= 0x80)
            plain = false;
    }
    if (!plain)
        LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text, static_cast<int>(length), &folded[0],
                     static_cast<int>(length));
    return folded;
}

std::wstring Folded(const wchar_t* text) { return text ? Folded(text, wcslen(text)) : std::wstring(); }

// The key itself, then each key above it up to the root.
template <typename Visit>
bool AnyLevel(const std::wstring& id, Visit visit) {
    // For R\A\B the visits are R\A\B, R\A and R; the root text holds no separator, so the climb
    // ends there.
    std::wstring level = id;
    for (;;) {
        if (visit(level))
            return true;
        size_t at = level.rfind(kSeparator);
        if (at == std::wstring::npos)
            return false;
        level.resize(at);
    }
}

// The separator test keeps R\AB from counting as below R\A. An id shorter than top already fails
// the compare, so the index stays in range.
bool IsAtOrBelow(const std::wstring& id, const std::wstring& top) {
    return id.compare(0, top.size(), top) == 0 && (id.size() == top.size() || id[top.size()] == kSeparator);
}

} // namespace

// previous_ takes the old g_active before the body replaces it. The destructor puts it back, so
// nested overlays must end in reverse order of their creation.
RegistryOverlay::RegistryOverlay() : deletedKeyCount_(0), deletedValueCount_(0), previous_(g_active) {
    g_active = this;
}

RegistryOverlay::~RegistryOverlay() { g_active = previous_; }

RegistryOverlay* RegistryOverlay::Active() { return g_active; }

std::wstring RegistryOverlay::KeyId(HKEY root, const std::wstring& path) {
    wchar_t rootText[kRootTextCapacity];
    (void)swprintf_s(rootText, kRootFormat, static_cast<void*>(root));  // any pointer fits
    std::wstring id(rootText);
    if (!path.empty())
        id += kSeparator + Folded(path.c_str(), path.size());
    return id;
}

std::wstring RegistryOverlay::SubKeyId(const std::wstring& id, const wchar_t* name) {
    if (!name || !*name)
        return id;
    return id + kSeparator + Folded(name);
}

std::wstring RegistryOverlay::ParentId(const std::wstring& id) {
    size_t at = id.rfind(kSeparator);
    return at == std::wstring::npos ? std::wstring() : id.substr(0, at);
}

// A key created anew after a deletion above it is there; everything else at or below a deleted
// key is gone.
bool RegistryOverlay::IsKeyDeleted(const std::wstring& id) const {
    // Deleting R\A and then creating it leaves R\A in deletedKeys_: R\A itself counts as there,
    // while its old subkey R\A\B still meets R\A on the way up and stays gone.
    if (deletedKeys_.empty() || IsCreated(id))
        return false;
    return AnyLevel(id, [&](const std::wstring& level) { return deletedKeys_.count(level) > 0; });
}

bool RegistryOverlay::IsValueDeleted(const std::wstring& id, const wchar_t* name) const {
    if (deletedValues_.empty())
        return false;
    // A null name and the empty name both mean the key's default value, as in DeleteValue.
    auto key = deletedValues_.find(id);
    return key != deletedValues_.end() && key->second.count(Folded(name ? name : L"")) > 0;
}

bool RegistryOverlay::IsCreated(const std::wstring& id) const {
    return !createdKeys_.empty() && createdKeys_.count(id) > 0;
}

// The keys below `id` do not stand together in the set: "A1" sorts between "A" and "A\B", since
// a digit sorts before the separator. All of them begin with `id`, and those that do stand
// together, so the walk goes on until a name no longer begins with it.
void RegistryOverlay::DeleteKey(const std::wstring& id) {
    deletedKeys_.insert(id);
    for (auto created = createdKeys_.lower_bound(id);
         created != createdKeys_.end() && created->compare(0, id.size(), id) == 0;)
        created = IsAtOrBelow(*created, id) ? createdKeys_.erase(created) : std::next(created);
    keysMissingSubKeys_.insert(ParentId(id));
    ++deletedKeyCount_;
    Forget();
}

void RegistryOverlay::DeleteValue(const std::wstring& id, const wchar_t* name) {
    deletedValues_[id].insert(Folded(name ? name : L""));
    ++deletedValueCount_;
    Forget();
}

void RegistryOverlay::CreateKey(const std::wstring& id) {
    createdKeys_.insert(id);
    Forget();
}

// Built at the first enumeration after a change and kept until the next: a walk asks for one entry
// at a time, and deletions come in batches between walks.
const RegistryOverlay::Listing* RegistryOverlay::SubKeys(const std::wstring& id, HKEY key) {
    if (keysMissingSubKeys_.empty() || !keysMissingSubKeys_.count(id))
        return nullptr;
    auto cached = subKeyListings_.find(id);
    if (cached != subKeyListings_.end())
        return &cached->second;
    // A map keeps its elements in place when others are added, so the returned pointer lasts until
    // Forget clears the map.
    Listing& listing = subKeyListings_[id];
    DWORD count = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    wchar_t name[kRegistryNameCapacity];
    for (DWORD index = 0; index < count; ++index) {
        DWORD size = kRegistryNameCapacity;
        LONG result = RegEnumKeyExW(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
        std::wstring child = result == ERROR_SUCCESS ? std::wstring(name, size) : std::wstring();
        if (result == ERROR_SUCCESS && IsKeyDeleted(SubKeyId(id, child.c_str())))
            continue;
        // With A, B and C in the registry and B deleted, the listing is A, C, so C moves from
        // index 2 to 1. A failed entry is kept with its error code and an empty name.
        listing.push_back(Entry{result, child});
    }
    return &listing;
}

const RegistryOverlay::Listing* RegistryOverlay::Values(const std::wstring& id, HKEY key) {
    if (deletedValues_.empty())
        return nullptr;
    auto deleted = deletedValues_.find(id);
    if (deleted == deletedValues_.end())
        return nullptr;
    auto cached = valueListings_.find(id);
    if (cached != valueListings_.end())
        return &cached->second;
    Listing& listing = valueListings_[id];
    DWORD count = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                     nullptr);
    wchar_t name[kRegistryNameCapacity];
    for (DWORD index = 0; index < count; ++index) {
        DWORD size = kRegistryNameCapacity;
        DWORD dataSize = 0;
        // With no data buffer the call only reports the data's size, so large data cannot fail it
        // with ERROR_MORE_DATA.
        LONG result = RegEnumValueW(key, index, name, &size, nullptr, nullptr, nullptr, &dataSize);
        std::wstring value = result == ERROR_SUCCESS ? std::wstring(name, size) : std::wstring();
        if (result == ERROR_SUCCESS && deleted->second.count(Folded(value.c_str(), value.size())))
            continue;
        listing.push_back(Entry{result, value});
    }
    return &listing;
}

// Both caches are emptied whole: deleting R\A alters the listing of R and, through IsKeyDeleted,
// that of R\A.
void RegistryOverlay::Forget() {
    subKeyListings_.clear();
    valueListings_.clear();
}

} // namespace qor
