#pragma once
#include <array>
#include <string>

namespace kestrava {

// The four probe editions a user can save to install a probe on another
// device, with the texts of their cards and menu items.
class ProbePackage {
public:
    enum Value { windows, linux, mac, android };

    constexpr ProbePackage(Value value) noexcept : value_(value) {}
    constexpr Value value() const noexcept { return value_; }

    static constexpr std::array<Value, 4> allCases{windows, linux, mac, android};

    std::string title() const;
    std::string systemImage() const;
    std::string summary() const;
    std::string setupHint() const;
    std::string menuTitle() const;

    friend constexpr bool operator==(ProbePackage, ProbePackage) noexcept = default;

private:
    Value value_;
};

}  // namespace kestrava

template <>
struct std::hash<kestrava::ProbePackage> {
    std::size_t operator()(kestrava::ProbePackage p) const noexcept { return static_cast<std::size_t>(p.value()); }
};
