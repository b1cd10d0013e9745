#pragma once
#include <cstddef>
#include <cstdint>

namespace kestrava::load {

// One page of incompressible bytes that every pad and upload body is cut
// from, made once per process and never freed.
class LoadFiller {
public:
    static constexpr std::size_t size = 131'072;

    static const LoadFiller& shared();
    const std::uint8_t* pointer() const noexcept { return pointer_; }

private:
    LoadFiller();
    std::uint8_t* pointer_;
};

}  // namespace kestrava::load
