#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "Platform/UniqueFd.hpp"

namespace kestrava {

// A block of bytes repeated to a few MiB in a memory file, so that one
// sendfile() call hands the kernel many blocks without copying them from user
// memory. Sent from offset 0 round the whole file, the stream stays the block
// repeated, byte for byte. Without memory files fd() is -1 and size() 0.
class RepeatedMemoryFile {
public:
    static constexpr std::size_t targetBytes = 4 * 1024 * 1024;

    explicit RepeatedMemoryFile(std::span<const std::uint8_t> block);

    int fd() const noexcept { return fd_.get(); }
    // A whole number of blocks.
    std::size_t size() const noexcept { return size_; }

private:
    UniqueFd fd_;
    std::size_t size_ = 0;
};

}  // namespace kestrava
