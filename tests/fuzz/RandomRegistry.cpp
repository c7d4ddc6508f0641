/*
 * Makes random names, texts and value data and writes them to the registry in several shapes. Name
 * builds its strings from Letter's pools, and most of the other names and texts come from it; the
 * planters combine these with MakeKey and SetValue. The numbers are drawn from a generator that
 * the caller owns and shares. The allowance for huge data is set in the constructor and only
 * shrinks, so it covers all values written through one object. MakeKey reports failure as null,
 * and the planters then skip that key or end the chain.
 */
#include "RandomRegistry.h"

#include <utility>
#include <vector>

#include "Owners.h"

namespace {

// The registry's limit for a key name; value names could be longer but are kept to it as well.
const size_t kMaxName = 255;
// Huge data per iteration in all: enough to meet every reader's big-buffer path, little enough
// for Wine's registry to stay quick.
const size_t kHugeBytesPerIteration = 3u << 20;

const wchar_t kAsciiLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const wchar_t kPunctuation[] = L" !\"#$%&'()*+,-./:;<=>?@[]^_`{|}~";
const wchar_t kHexDigits[] = L"0123456789ABCDEF";
const wchar_t kShortLetters[] = L"0123456789ABCDEFabcdef";
// The longest has 9 characters; Name checks for room for 10 before it adds one.
const wchar_t* const kDirectives[] = {L"%s", L"%n", L"%x", L"%d", L"%%", L"%S", L"%1000000d", L"%ls", L"%c"};
// Texts that look like the product's names and are none of them (names match case-sensitively).
const wchar_t* const kNearMisses[] = {
    L"ORVANE(R) TAVI", L"Orvane Tavi",       L"Orvane(R)Tavi",       L"Orvane(r) Tavi",
    L"Orvane(R) Tav",  L"Orvane\u00AE Tavi", L"Orvane(R)  Velloran", L"Orvane Velloran",
    L"orvane\u00AE velloran", L"Orvane(R) Vellora", L"Orvane (R) Tavi", L"Halden Viewer",
};
// Names that are not packed codes but sit where codes are expected.
const wchar_t* const kStrayNames[] = {
    L"0", L"", L"1", L"A", L"a", L"00", L"abc", L"F", L"%s", L" ",
    L"0123456789ABCDEF0123456789ABCDE",    // 31 digits
    L"0123456789ABCDEF0123456789ABCDEF0",  // 33 digits
    L"0123456789ABCDEF0123456789ABCDEG",   // a letter that is no digit
    L"{0123456789ABCDEF0123456789ABCDEF}",
};

// The registry's value types and a few numbers that are none of them.
const DWORD kTypes[] = {REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_DWORD_BIG_ENDIAN, REG_LINK,
                        REG_MULTI_SZ, REG_RESOURCE_LIST, REG_FULL_RESOURCE_DESCRIPTOR,
                        REG_RESOURCE_REQUIREMENTS_LIST, REG_QWORD, 0x12345678, 0xFFFFFFFF, 0x80000000};

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ || type == REG_LINK; }

} // namespace

// The allowance is 3,145,728 bytes and is not refilled.
RandomRegistry::RandomRegistry(FuzzRandom& random) : random_(random), hugeBytesLeft_(kHugeBytesPerIteration) {}

// Pools: 0 ASCII letters and digits, 1 punctuation, 2 Latin-1, 3 Greek and Cyrillic, 4 CJK,
// 5 Arabic, Hebrew and Devanagari, 6 control and special characters. None holds a backslash.
wchar_t RandomRegistry::Letter(int pool) {
    switch (pool) {
    case 0:
        // The 1 taken off leaves out the terminating null, which would cut the name short.
        return kAsciiLetters[random_.Below(sizeof kAsciiLetters / sizeof(wchar_t) - 1)];
    case 1:
        return kPunctuation[random_.Below(sizeof kPunctuation / sizeof(wchar_t) - 1)];
    case 2:
        return static_cast<wchar_t>(random_.Between(0xA0, 0xFF));
    case 3:
        return static_cast<wchar_t>(random_.Chance(50) ? random_.Between(0x391, 0x3C9) : random_.Between(0x410, 0x44F));
    case 4:
        return static_cast<wchar_t>(random_.Between(0x4E00, 0x9FFF));
    case 5: {
        const wchar_t starts[] = {0x627, 0x5D0, 0x905};
        return static_cast<wchar_t>(starts[random_.Below(3)] + random_.Below(26));
    }
    default: {
        const wchar_t specials[] = {L'\t', L'\r', L'\n', 0x7F, 0xFEFF, 0x200B, 0xFFFD, 0xFFFF, 0x2028, 0x1};
        // A plain array without a terminator, so its full count is used here.
        return specials[random_.Below(sizeof specials / sizeof(wchar_t))];
    }
    }
}

// Favors short names but gives one in ten between 201 and 255 characters; it does not return 0.
size_t RandomRegistry::NameLength() {
    std::uint32_t kind = random_.Below(100);
    if (kind < 40)
        return random_.Between(1, 8);
    if (kind < 70)
        return random_.Between(9, 40);
    if (kind < 90)
        return random_.Between(41, 200);
    return random_.Between(201, static_cast<std::uint32_t>(kMaxName));
}

// Returns exactly `length` characters. About 70 percent come from one main pool, so a name mostly
// stays in one script. A key name gets no backslash, since that would split it into several keys.
std::wstring RandomRegistry::Name(size_t length, bool keyName) {
    std::wstring name;
    int mainPool = static_cast<int>(random_.Below(6));
    while (name.size() < length) {
        std::uint32_t pick = random_.Below(100);
        // A directive that does not fit falls through to the emoji, and that one to a special
        // character, so the loop gets on even with one place left.
        if (pick < 4 && name.size() + 10 <= length) {
            name += kDirectives[random_.Below(sizeof kDirectives / sizeof kDirectives[0])];
        } else if (pick < 8 && name.size() + 2 <= length) {
            // For 0x1F600 the point becomes 0xF600: its upper bits, 0x3D, give 0xD83D and its
            // lower ten, 0x200, give 0xDE00.
            std::uint32_t point = random_.Between(0x1F300, 0x1F64F) - 0x10000;  // an emoji: a surrogate pair
            name.push_back(static_cast<wchar_t>(0xD800 + (point >> 10)));
            name.push_back(static_cast<wchar_t>(0xDC00 + (point & 0x3FF)));
        } else if (pick < 11) {
            name.push_back(Letter(6));
        } else if (pick < 30) {
            name.push_back(Letter(static_cast<int>(random_.Below(6))));
        } else {
            name.push_back(Letter(mainPool));
        }
        if (!keyName && random_.Chance(2))
            name.push_back(L'\\');
    }
    // Only a backslash added after the last character can reach beyond the length, so the cut does
    // not split a surrogate pair.
    name.resize(length);
    return name;
}

std::wstring RandomRegistry::KeyName() { return Name(NameLength(), true); }

std::wstring RandomRegistry::ValueName() {
    if (random_.Chance(5))
        return std::wstring();  // the key's default value
    return Name(NameLength(), false);
}

// One to three hexadecimal digits in either case, which may well occur inside a product code.
std::wstring RandomRegistry::ShortName() {
    std::wstring name;
    size_t length = random_.Between(1, 3);
    for (size_t i = 0; i < length; ++i)
        name.push_back(kShortLetters[random_.Below(sizeof kShortLetters / sizeof(wchar_t) - 1)]);
    return name;
}

// May return an empty text, which addresses a key's default value, or the key itself when used as
// a subkey name; callers that need a real key name have to check.
std::wstring RandomRegistry::StrayName() {
    std::uint32_t kind = random_.Below(100);
    if (kind < 50)
        return kStrayNames[random_.Below(sizeof kStrayNames / sizeof kStrayNames[0])];
    if (kind < 80)
        return ShortName();
    std::wstring code = PackedCode();
    switch (random_.Below(4)) {
    case 0:
        return code.substr(0, 31);
    case 1:
        return code + kHexDigits[random_.Below(16)];
    case 2:
        // The text has seven characters, none of them a hexadecimal digit, so the result keeps its
        // 32 characters but is no code.
        code[random_.Below(32)] = L"GZgz -{"[random_.Below(7)];
        return code;
    default:
        return KeyName();
    }
}

std::wstring RandomRegistry::PackedCode() {
    std::wstring code;
    for (int i = 0; i < 32; ++i)
        code.push_back(kHexDigits[random_.Below(16)]);
    return code;
}

// Groups of 8, 4, 4, 4 and 12 digits, 38 characters with dashes and braces. The digits are drawn
// afresh and match no other code of the registration.
std::wstring RandomRegistry::BracedGuid() {
    std::wstring digits = PackedCode();
    return L"{" + digits.substr(0, 8) + L"-" + digits.substr(8, 4) + L"-" + digits.substr(12, 4) + L"-" +
           digits.substr(16, 4) + L"-" + digits.substr(20) + L"}";
}

std::wstring RandomRegistry::NearMissName() {
    std::wstring name = kNearMisses[random_.Below(sizeof kNearMisses / sizeof kNearMisses[0])];
    if (random_.Chance(30))
        name += L" " + Text(20);
    return name;
}

// May be empty, and holds no backslash because it is built like a key name.
std::wstring RandomRegistry::Text(size_t maxLength) { return Name(random_.Between(0, static_cast<std::uint32_t>(maxLength)), true); }

// Opens the key if it exists already, so a repeated name gives the same key again. A name with
// backslashes makes the levels in between. The caller owns the handle; null means failure.
HKEY RandomRegistry::MakeKey(HKEY parent, const std::wstring& name) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(parent, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

void RandomRegistry::SetText(HKEY key, const std::wstring& name, const std::wstring& text) {
    // The size is in bytes and counts the terminator: \"abc\" is written as 8 bytes.
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

std::vector<BYTE> RandomRegistry::Data(DWORD type) {
    std::vector<BYTE> data;
    std::uint32_t kind = random_.Below(100);
    if (kind < 15)
        return data;  // empty
    // With less than 64 KiB left the range for Between would be upside down, so such a draw goes
    // on to the longer data below.
    if (kind >= 97 && hugeBytesLeft_ >= (64u << 10)) {
        size_t most = hugeBytesLeft_ < (1u << 20) ? hugeBytesLeft_ : (1u << 20);
        size_t bytes = random_.Between(64u << 10, static_cast<std::uint32_t>(most));
        // Cannot wrap, because the size is at most what is left: with 200,000 bytes left it lies
        // between 65,536 and 200,000.
        hugeBytesLeft_ -= bytes;
        // A long text in UTF-16 without a terminator.
        BYTE letter = static_cast<BYTE>(random_.Between(0x20, 0x7E));
        data.resize(bytes);
        // The zero in each odd byte makes the data one repeated character in little-endian UTF-16;
        // an odd size ends in half a character.
        for (size_t i = 0; i < bytes; ++i)
            data[i] = (i % 2) ? 0 : letter;
        return data;
    }
    bool longer = kind >= 90;
    if (IsText(type) && random_.Chance(80)) {
        std::wstring text = Text(longer ? 2000 : 60);
        // Two strings, each with its null. The null that closes the whole list comes from the next
        // step, which leaves it out in one of five cases.
        if (type == REG_MULTI_SZ)
            text += std::wstring(1, L'\0') + Text(30) + std::wstring(1, L'\0');
        if (random_.Chance(80))
            text.push_back(L'\0');  // with a terminator, or without
        const BYTE* bytes = reinterpret_cast<const BYTE*>(text.data());
        data.assign(bytes, bytes + text.size() * sizeof(wchar_t));
        if (!data.empty() && random_.Chance(10))
            data.pop_back();  // half a character
        return data;
    }
    // The remaining 20 percent get a size that need not fit the type, for readers that expect 4 or
    // 8 bytes.
    if ((type == REG_DWORD || type == REG_DWORD_BIG_ENDIAN) && random_.Chance(80))
        data.resize(4);
    else if (type == REG_QWORD && random_.Chance(80))
        data.resize(8);
    else
        data.resize(random_.Between(1, longer ? 4096 : 64));
    for (BYTE& byte : data)
        byte = static_cast<BYTE>(random_.Next());
    return data;
}

void RandomRegistry::SetValue(HKEY key, const std::wstring& name) {
    DWORD type = kTypes[random_.Below(sizeof kTypes / sizeof kTypes[0])];
    std::vector<BYTE> data = Data(type);
    // An existing value of the same name is replaced, and no data is written as null with size 0.
    RegSetValueExW(key, name.c_str(), 0, type, data.empty() ? nullptr : data.data(), static_cast<DWORD>(data.size()));
}

// `most` is an upper limit: the count starts at 0, and equal names overwrite each other.
void RandomRegistry::PlantValues(HKEY key, int most) {
    int count = static_cast<int>(random_.Below(static_cast<std::uint32_t>(most) + 1));
    for (int i = 0; i < count; ++i)
        SetValue(key, ValueName());
}

// Depth and budget both end the recursion. The values come before that check, so the deepest keys
// have some too. The budget is shared by all branches: a wide first child can leave nothing for
// its siblings.
void RandomRegistry::PlantTree(HKEY key, int depth, int& budget) {
    PlantValues(key, 4);
    if (depth <= 0 || budget <= 0)
        return;
    int children = static_cast<int>(random_.Below(4));
    for (int i = 0; i < children && budget > 0; ++i) {
        // Spent before the child is made, so failed attempts count and the loop ends even if none
        // succeeds.
        --budget;
        testenv::KeyOwner child;
        child.Reset(MakeKey(key, KeyName()));
        // Each level costs one or two of the depth, which gives branches of unequal length: from 3
        // a child gets 2 or 1. It can fall to -1, hence the test for 0 or less.
        if (child.Get())
            PlantTree(child.Get(), depth - 1 - static_cast<int>(random_.Below(2)), budget);
    }
}

void RandomRegistry::PlantDeepChain(HKEY key, int levels) {
    testenv::KeyOwner current;
    HKEY at = key;
    for (int level = 0; level < levels; ++level) {
        HKEY next = MakeKey(at, Name(random_.Between(1, 3), true));
        if (!next)
            break;
        // Replaces the parent's handle only after the child has been made through it. The caller's
        // key is not put into the owner and stays open.
        current.Reset(next);
        at = next;
        if (random_.Chance(10))
            SetValue(at, ValueName());
    }
    PlantValues(at, 3);
}

void RandomRegistry::PlantPathLimitChain(HKEY key, size_t keyLength, size_t target) {
    testenv::KeyOwner parent;  // empty while the parent of the last key is `key` itself
    testenv::KeyOwner current;
    HKEY at = key;
    size_t length = keyLength;
    // Each round adds a backslash and a name. From 100 to 1020 the names have 255, 255, 255 and
    // 151 characters, which gives 356, 612, 868 and 1020. A start at or beyond the target adds no
    // level.
    while (length < target) {
        size_t room = target - length - 1;
        // Names of up to 255 characters; never leave a remainder that no name can fill.
        size_t take = room <= kMaxName ? room : (room - kMaxName < 2 ? kMaxName - 40 : kMaxName);
        // Shortens only a name that leaves at least two characters behind it; the last one must
        // keep its length to hit the target.
        if (take > 2 && room > take + 1 && random_.Chance(30))
            take = random_.Between(1, static_cast<std::uint32_t>(take));
        HKEY next = MakeKey(at, Name(take, true));
        if (!next)
            return;
        length += 1 + take;
        // Has to come before the reset, which would otherwise give up the handle that the siblings
        // below are made through.
        parent = std::move(current);
        current.Reset(next);
        at = next;
        if (random_.Chance(20))
            SetValue(at, ValueName());
    }
    // These go 2 to 7 characters beyond the target: from 1018 a name of 4 ends at exactly 1023,
    // and one of 5 passes it.
    int children = static_cast<int>(random_.Between(1, 3));
    for (int i = 0; i < children; ++i) {
        testenv::KeyOwner child;
        child.Reset(MakeKey(at, Name(random_.Between(1, 6), true)));
        if (child.Get() && random_.Chance(50))
            PlantValues(child.Get(), 2);
    }
    // With at most one level made, the last key's neighbors belong under the caller's key.
    HKEY parentKey = parent.Get() ? parent.Get() : key;
    int siblings = static_cast<int>(random_.Below(3));
    for (int i = 0; i < siblings; ++i) {
        testenv::KeyOwner sibling;
        sibling.Reset(MakeKey(parentKey, Name(random_.Between(1, 4), true)));
        if (sibling.Get())
            PlantValues(sibling.Get(), 2);
    }
}

// `subkeys` counts attempts: a repeated name opens the same key again, and a failed one is
// skipped. The key itself gets up to 30 values.
void RandomRegistry::PlantWideKey(HKEY key, int subkeys) {
    for (int i = 0; i < subkeys; ++i) {
        testenv::KeyOwner child;
        child.Reset(MakeKey(key, KeyName()));
        if (child.Get() && random_.Chance(30))
            PlantValues(child.Get(), 2);
    }
    PlantValues(key, 30);
}
