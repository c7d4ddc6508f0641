#include "String.h"

#include <windows.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

namespace qor {

namespace {

// wvsprintfW writes at most 1,024 characters; the area only has to hold that.
const int kFormatArea = 2048;

int TextLength(const wchar_t* text) { return text ? static_cast<int>(std::wcslen(text)) : 0; }

} // namespace

String::String() : buffer_(nullptr), capacity_(0) {}

String::String(const wchar_t* text) : buffer_(nullptr), capacity_(0) {
    // Null gives the empty text here, while assigning null leaves the string without a buffer.
    Assign(text ? text : L"");
}

String::String(const char* text) : buffer_(nullptr), capacity_(0) {
    std::size_t length = std::strlen(text);
    if (length == 0)
        return;
    // A multibyte text never converts to more wide characters than it has bytes, so length + 1 is
    // enough.
    Allocate(length + 1);
    std::size_t converted = 0;
    if (mbstowcs_s(&converted, buffer_, length + 1, text, length + 1) != 0)
        buffer_[0] = L'\0';
}

String::String(const String& other) : buffer_(nullptr), capacity_(0) {
    if (other.buffer_)
        Assign(other.buffer_);
}

String::~String() { Clear(); }

String& String::operator=(const String& other) {
    // Without this test, Allocate would free the text before Assign copies it.
    if (this != &other)
        Assign(other.buffer_);
    return *this;
}

String& String::operator=(const wchar_t* text) {
    Assign(text);
    return *this;
}

String& String::operator=(int number) {
    // Twelve places hold the longest result, -2147483648: eleven characters and the terminator.
    wchar_t digits[12] = {};
    // _itow_s, not _ltow_s: the 32-bit msvcrt.dll import library has no _ltow_s.
    _itow_s(number, digits, 12, 10);
    Assign(digits);
    return *this;
}

int String::Length() const { return TextLength(buffer_); }

void String::Clear() {
    delete[] buffer_;
    buffer_ = nullptr;
    capacity_ = 0;
}

void String::Allocate(std::size_t count) {
    // The new array comes first, so a throwing new leaves the string as it was. The old text is
    // not carried over.
    wchar_t* fresh = new wchar_t[count];
    delete[] buffer_;
    buffer_ = fresh;
    capacity_ = static_cast<Capacity>(count);
}

bool String::Assign(const wchar_t* text) {
    if (!text) {
        Clear();
        return true;
    }
    std::size_t length = std::wcslen(text);
    Allocate(length + 1);
    std::memcpy(buffer_, text, (length + 1) * sizeof(wchar_t));
    return true;
}

wchar_t* String::Reserve(std::size_t count) {
    if (static_cast<std::size_t>(capacity_) >= count)
        return buffer_;
    wchar_t* fresh = new wchar_t[count];
    if (buffer_ && capacity_ != 0)
        std::memcpy(fresh, buffer_, static_cast<std::size_t>(capacity_) * sizeof(wchar_t));
    delete[] buffer_;
    buffer_ = fresh;
    capacity_ = static_cast<Capacity>(count);
    return buffer_;
}

wchar_t* String::GetBuffer(int count) {
    if (count < 1)
        count = 1;
    wchar_t* text = Reserve(static_cast<std::size_t>(count));
    // The caller gets room for count - 1 characters and the terminator. Longer text is cut: abcdef
    // with count 4 becomes abc.
    text[count - 1] = L'\0';
    return text;
}

int String::Compare(const wchar_t* other) const {
    if (!buffer_)
        return other ? 1 : 0;
    if (!other)
        return -1;
    // Code units are compared by number. The terminator is the lowest, so ab against abc gives -1
    // at index 2.
    for (int i = 0;; ++i) {
        unsigned short mine = static_cast<unsigned short>(buffer_[i]);
        unsigned short theirs = static_cast<unsigned short>(other[i]);
        if (mine != theirs)
            return mine < theirs ? -1 : 1;
        if (mine == 0)
            return 0;
    }
}

int String::Find(const wchar_t* part, int start) const {
    if (!part || !buffer_ || start < 0 || start > Length())
        return -1;
    if (*part == L'\0')  // Wine's wcsstr finds no empty text; Windows finds it at once
        return start;
    const wchar_t* found = std::wcsstr(buffer_ + start, part);
    return found ? static_cast<int>(found - buffer_) : -1;
}

int String::FindNoCase(const wchar_t* part, int start) const {
    // Folding copies leaves this string unchanged. The constructor turns a null part into the
    // empty text, which Find reports at a start within the text.
    String text(buffer_);
    String wanted(part);
    text.MakeUpper();
    wanted.MakeUpper();
    return text.Find(wanted.Text(), start);
}

int String::FindLast(const wchar_t* part) const {
    String reversed(*this);
    reversed.MakeReverse();
    int fromEnd = reversed.Find(part, 0);
    if (fromEnd < 0)
        return -1;
    // For a one-character part: a\b\c reversed is c\b\a, the separator is found at 1, and 5 - 1 -
    // 1 gives 3.
    return Length() - fromEnd - 1;
}

void String::MakeUpper() {
    if (buffer_)
        _wcsupr_s(buffer_, static_cast<std::size_t>(capacity_));
}

void String::MakeReverse() {
    if (buffer_)
        _wcsrev(buffer_);
}

void String::Truncate(int count) {
    if (count < 0)
        count = 0;
    if (count < Length())
        buffer_[count] = L'\0';
}

void String::KeepRight(int count) {
    if (count < 0)
        count = 0;
    // With abcdef and count 2, three characters move from index 4 to the front, the terminator
    // among them, which leaves ef.
    int length = Length();
    if (count < length)  // the ranges overlap: move, not copy
        std::memmove(buffer_, buffer_ + (length - count), (static_cast<std::size_t>(count) + 1) * sizeof(wchar_t));
}

void String::Format(const wchar_t* format, ...) {
    wchar_t area[kFormatArea];
    va_list arguments;
    va_start(arguments, format);
    int written = wvsprintfW(area, format, arguments);
    va_end(arguments);
    // An empty result leaves the old text in place. Since the text is built in area first, an
    // argument may point into this string's own buffer.
    if (written != 0)
        Assign(area);
}

void String::Concatenate(int leftLength, const wchar_t* left, int rightLength, const wchar_t* right) {
    // The operators' result then keeps the empty text it started with, so joining two strings
    // without buffers gives a string that has one.
    if (leftLength + rightLength == 0)
        return;
    Allocate(static_cast<std::size_t>(leftLength) + rightLength + 1);
    if (leftLength)
        std::memcpy(buffer_, left, static_cast<std::size_t>(leftLength) * sizeof(wchar_t));
    // The copy takes right's terminator along, so right must end at rightLength.
    if (right)
        std::memcpy(buffer_ + leftLength, right, (static_cast<std::size_t>(rightLength) + 1) * sizeof(wchar_t));
    else
        buffer_[leftLength] = L'\0';
}

String operator+(const String& left, const String& right) {
    String result(L"");
    result.Concatenate(left.Length(), left.Text(), right.Length(), right.Text());
    return result;
}

String operator+(const String& left, const wchar_t* right) {
    String result(L"");
    if (right)
        // cppcheck-suppress lstrlenWCalled ; right is not null, and the type's lengths are Windows' ints
        result.Concatenate(left.Length(), left.Text(), lstrlenW(right), right);
    return result;
}

bool ContainsText(const wchar_t* text, const wchar_t* part) {
    if (!part || *part == L'\0')
        return true;
    return text && std::wcsstr(text, part) != nullptr;
}

} // namespace qor
