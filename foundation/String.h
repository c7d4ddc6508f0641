#pragma once

#include <cstddef>

namespace qor {

// The kit's wide string: one owned, null-terminated UTF-16 buffer or none at all.
// "No buffer" and "the empty text" are two different states and are kept apart:
// callers compare against them (a string without buffer sorts after every text).
class String {
public:
    // Signed so that the 32-bit programs keep a 32-bit count and the 64-bit ones the
    // platform's size.
    typedef std::ptrdiff_t Capacity;

    String();
    // cppcheck-suppress noExplicitConstructor ; a wide text is taken wherever a String is asked for
    String(const wchar_t* text);
    explicit String(const char* text);
    String(const String& other);
    virtual ~String();

    String& operator=(const String& other);
    String& operator=(const wchar_t* text);
    String& operator=(int number);

    int Length() const;
    const wchar_t* Text() const { return buffer_; }
    Capacity GetCapacity() const { return capacity_; }
    bool HasBuffer() const { return buffer_ != nullptr; }
    bool IsEmpty() const { return Length() == 0; }
    void Clear();

    wchar_t* Reserve(std::size_t count);
    wchar_t* GetBuffer(int count);

    int Compare(const wchar_t* other) const;
    int Find(const wchar_t* part, int start) const;
    int FindNoCase(const wchar_t* part, int start) const;
    int FindLast(const wchar_t* part) const;

    void MakeUpper();
    void MakeReverse();
    void Truncate(int count);
    void KeepRight(int count);

    void Format(const wchar_t* format, ...);

    friend String operator+(const String& left, const String& right);
    friend String operator+(const String& left, const wchar_t* right);

private:
    bool Assign(const wchar_t* text);
    // cppcheck-suppress unusedPrivateFunction ; the operator+ friends use it
    void Concatenate(int leftLength, const wchar_t* left, int rightLength, const wchar_t* right);
    void Allocate(std::size_t count);

    wchar_t* buffer_;
    Capacity capacity_;
};

// Case-sensitive substring test on UTF-16 text; an empty part is contained in every text.
// Null texts count as empty.
bool ContainsText(const wchar_t* text, const wchar_t* part);

} // namespace qor
