#include "RegKey.h"

#include <wchar.h>

#include <utility>
#include <vector>

namespace qor {

namespace {

// Every key is opened and created with full access; no WOW64 view flag, so each build sees its
// own view of the registry.
const REGSAM kAccess = KEY_ALL_ACCESS;
// What RegDeleteTreeW needs of the key it deletes.
const REGSAM kTreeDeletion = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
const wchar_t kSeparator = L'\\';

std::wstring ParentPath(const std::wstring& path) {
    size_t at = path.rfind(kSeparator);
    return at == std::wstring::npos ? std::wstring() : path.substr(0, at);
}

// The entry an enumeration finds at an index of what the overlay leaves visible.
LONG EntryAt(const RegistryOverlay::Listing& listing, DWORD index, String& name) {
    if (index >= listing.size())
        return ERROR_NO_MORE_ITEMS;
    const RegistryOverlay::Entry& entry = listing[index];
    if (entry.result != ERROR_SUCCESS)
        return entry.result;
    wchar_t* buffer = name.GetBuffer(kRegistryNameCapacity);
    return wcsncpy_s(buffer, kRegistryNameCapacity, entry.name.c_str(), _TRUNCATE) == 0 ? ERROR_SUCCESS
                                                                                           : ERROR_MORE_DATA;
}

} // namespace

RegKey::RegKey() : overlay_(nullptr), root_(nullptr), created_(false) {}

RegKey::~RegKey() {}

// An object that still holds a key lets go of it first, so that reusing it never leaks.
LONG RegKey::Open(HKEY root, const wchar_t* path) {
    overlay_ = RegistryOverlay::Active();
    if (overlay_)
        return OpenSeen(root, path);
    return RegOpenKeyExW(root, path, 0, kAccess, key_.Receive());
}

LONG RegKey::Create(HKEY root, const wchar_t* path, SECURITY_ATTRIBUTES* attributes) {
    overlay_ = RegistryOverlay::Active();
    if (overlay_) {
        LONG opened = OpenSeen(root, path);
        return opened == ERROR_FILE_NOT_FOUND ? CreateUnseen() : opened;
    }
    return RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, kAccess, attributes, key_.Receive(),
                           nullptr);
}

void RegKey::Close() {
    key_.Reset();
    created_ = false;
}

void RegKey::TakeFrom(RegKey& other) {
    if (&other == this)
        return;
    key_ = std::move(other.key_);
    overlay_ = other.overlay_;
    root_ = other.root_;
    path_ = other.path_;
    id_ = other.id_;
    created_ = other.created_;
    other.created_ = false;
}

DWORD RegKey::SubKeyCount() const {
    if (const RegistryOverlay::Listing* listing = SeenSubKeys())
        return static_cast<DWORD>(listing->size());
    DWORD count = 0;
    if (RegQueryInfoKeyW(key_.Get(), nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return 0;
    return count;
}

DWORD RegKey::ValueCount() const {
    if (const RegistryOverlay::Listing* listing = SeenValues())
        return static_cast<DWORD>(listing->size());
    DWORD count = 0;
    if (RegQueryInfoKeyW(key_.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return 0;
    return count;
}

LONG RegKey::EnumSubKey(DWORD index, String& name) const {
    if (created_)
        return ERROR_NO_MORE_ITEMS;
    if (const RegistryOverlay::Listing* listing = SeenSubKeys())
        return EntryAt(*listing, index, name);
    wchar_t* buffer = name.GetBuffer(kRegistryNameCapacity);
    DWORD size = kRegistryNameCapacity;
    return RegEnumKeyExW(key_.Get(), index, buffer, &size, nullptr, nullptr, nullptr, nullptr);
}

LONG RegKey::EnumValueName(DWORD index, String& name) const {
    if (created_)
        return ERROR_NO_MORE_ITEMS;
    if (const RegistryOverlay::Listing* listing = SeenValues())
        return EntryAt(*listing, index, name);
    wchar_t* buffer = name.GetBuffer(kRegistryNameCapacity);
    DWORD size = kRegistryNameCapacity;
    DWORD dataSize = 0;
    return RegEnumValueW(key_.Get(), index, buffer, &size, nullptr, nullptr, nullptr, &dataSize);
}

LONG RegKey::EnumValue(DWORD index, String& name, DWORD& type, BYTE* data, DWORD& size) const {
    if (created_)
        return ERROR_NO_MORE_ITEMS;
    if (const RegistryOverlay::Listing* listing = SeenValues()) {
        LONG named = EntryAt(*listing, index, name);
        return named == ERROR_SUCCESS ? RegQueryValueExW(key_.Get(), name.Text(), nullptr, &type, data, &size) : named;
    }
    wchar_t* buffer = name.GetBuffer(kRegistryNameCapacity);
    DWORD length = kRegistryNameCapacity;
    return RegEnumValueW(key_.Get(), index, buffer, &length, nullptr, &type, data, &size);
}

DWORD RegKey::ValueType(const wchar_t* name) const {
    DWORD type = REG_NONE;
    if (HidesValue(name) || RegQueryValueExW(key_.Get(), name, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
        return REG_NONE;
    return type;
}

// Any value is read as wide text. The terminator is set again after the read: data of an odd
// length or stored without a terminator may reach into the last character.
void RegKey::QueryString(const wchar_t* name, String& text) const {
    DWORD type = 0;
    DWORD bytes = 0;
    if (HidesValue(name) || RegQueryValueExW(key_.Get(), name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        bytes == 0)
        return;
    int count = static_cast<int>(bytes / 2 + 1);
    wchar_t* buffer = text.GetBuffer(count);
    RegQueryValueExW(key_.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
    buffer[count - 1] = L'\0';
}

// The caller's value is only changed by a successful read, so its preset survives a missing value.
void RegKey::QueryDword(const wchar_t* name, DWORD& value) const {
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof data;
    if (!HidesValue(name) &&
        RegQueryValueExW(key_.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) == ERROR_SUCCESS)
        value = data;
}

LONG RegKey::DeleteValue(const wchar_t* name) {
    if (overlay_)
        return DeleteUnseenValue(name);
    return RegDeleteValueW(key_.Get(), name);
}

LONG RegKey::DeleteTree(const wchar_t* subkey) {
    if (overlay_)
        return DeleteUnseenTree(subkey);
    return RegDeleteTreeW(key_.Get(), subkey);
}

// A key the run has created holds nothing.
bool RegKey::Hides(const wchar_t* subkey) const {
    return overlay_ && (created_ || overlay_->IsKeyDeleted(RegistryOverlay::SubKeyId(id_, subkey)));
}

bool RegKey::HidesValue(const wchar_t* name) const {
    return overlay_ && (created_ || overlay_->IsValueDeleted(id_, name));
}

const RegistryOverlay::Listing* RegKey::SeenSubKeys() const {
    return overlay_ && key_.IsValid() ? overlay_->SubKeys(id_, key_.Get()) : nullptr;
}

const RegistryOverlay::Listing* RegKey::SeenValues() const {
    return overlay_ && key_.IsValid() ? overlay_->Values(id_, key_.Get()) : nullptr;
}

// A key the run has created is empty; one it has deleted is not there.
LONG RegKey::OpenSeen(HKEY root, const wchar_t* path) {
    key_.Reset();
    root_ = root;
    path_ = path ? path : L"";
    id_ = RegistryOverlay::KeyId(root_, path_);
    created_ = overlay_->IsCreated(id_);
    if (created_)
        return ERROR_SUCCESS;
    if (overlay_->IsKeyDeleted(id_))
        return ERROR_FILE_NOT_FOUND;
    return RegOpenKeyExW(root, path, 0, kAccess, key_.Receive());
}

// The key is not there. It counts as created, with every missing key above it, when the nearest
// key that is there lets keys be created in it, as RegCreateKeyExW would find it.
LONG RegKey::CreateUnseen() {
    std::vector<std::wstring> missing(1, id_);
    std::wstring parent = ParentPath(path_);
    std::wstring parentId = RegistryOverlay::ParentId(id_);
    for (;; parent = ParentPath(parent), parentId = RegistryOverlay::ParentId(parentId)) {
        if (overlay_->IsCreated(parentId))
            break;
        if (!overlay_->IsKeyDeleted(parentId)) {
            OwnedKey existing;
            LONG result = RegOpenKeyExW(root_, parent.c_str(), 0, KEY_CREATE_SUB_KEY, existing.Receive());
            if (result == ERROR_SUCCESS)
                break;
            if (result != ERROR_FILE_NOT_FOUND || parent.empty())
                return result;
        }
        missing.push_back(parentId);
    }
    for (const std::wstring& key : missing)
        overlay_->CreateKey(key);
    created_ = true;
    return ERROR_SUCCESS;
}

// What RegDeleteValueW would find: a value the run has not yet deleted.
LONG RegKey::DeleteUnseenValue(const wchar_t* name) {
    if (!key_.IsValid() || HidesValue(name))
        return ERROR_FILE_NOT_FOUND;
    LONG result = RegQueryValueExW(key_.Get(), name, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_SUCCESS)
        overlay_->DeleteValue(id_, name);
    return result;
}

// What RegDeleteTreeW would find: a subkey the run has not yet deleted, open to its deletion.
LONG RegKey::DeleteUnseenTree(const wchar_t* subkey) {
    std::wstring child = RegistryOverlay::SubKeyId(id_, subkey);
    if (overlay_->IsCreated(child)) {
        overlay_->DeleteKey(child);
        return ERROR_SUCCESS;
    }
    if (!key_.IsValid() || overlay_->IsKeyDeleted(child))
        return ERROR_FILE_NOT_FOUND;
    OwnedKey target;
    LONG result = RegOpenKeyExW(key_.Get(), subkey, 0, kTreeDeletion, target.Receive());
    if (result == ERROR_SUCCESS)
        overlay_->DeleteKey(child);
    return result;
}

} // namespace qor
