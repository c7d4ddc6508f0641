#pragma once

// Owner of one system resource of the kind its traits describe: it releases the resource when it
// goes or takes another, passes it on when moved and is never copied, so that exactly one owner
// releases each resource. The traits give:
//     Type                   the resource's type (HANDLE, HKEY)
//     static Type None()     the value an owner without a resource holds
//     static bool Holds(v)   whether a value is a resource to release
//     static void Close(v)   releases one
template <typename Traits>
class Owned {
public:
    typedef typename Traits::Type Type;

    explicit Owned(Type value = Traits::None()) : value_(value) {}
    ~Owned() { Reset(); }

    Owned(Owned&& other) noexcept : value_(other.Detach()) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other)
            Reset(other.Detach());
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    Type Get() const { return value_; }
    bool IsValid() const { return Traits::Holds(value_); }

    // Releases the resource held, if any, and holds `value` instead.
    void Reset(Type value = Traits::None()) {
        if (IsValid())
            Traits::Close(value_);
        value_ = value;
    }

    // For the functions that hand out a new resource through a pointer (RegOpenKeyExW and the
    // like): releases the resource held and gives the place to write the new one into.
    Type* Receive() {
        Reset();
        return &value_;
    }

private:
    Type Detach() {
        Type value = value_;
        value_ = Traits::None();
        return value;
    }

    Type value_;
};
