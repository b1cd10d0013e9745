#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "ProbeServer/Protocol/Bytes.hpp"

namespace kestrava {

// Cuts the byte stream of a control connection into frame bodies, whatever
// the read boundaries: several frames in one read, or one frame over many.
// Feed it with append() and take bodies with next() until it says it needs more.
class FrameDecoder {
public:
    // A header announced 0 bytes or more than 64 KiB: the connection cannot be
    // read any further. what() is the text the session answers with code "invalid".
    class Failure : public std::runtime_error {
    public:
        explicit Failure(std::uint32_t length);
        std::uint32_t badLength() const noexcept { return length_; }

    private:
        std::uint32_t length_;
    };

    // Reads from a socket go in chunks of up to this size.
    static constexpr std::size_t readChunk = 16 * 1024;

    void append(ByteView bytes);
    void append(const std::uint8_t* data, std::size_t size) { append(ByteView(data, size)); }

    // The next complete body, or nullopt while it is incomplete. Throws Failure
    // on a bad length, and again on every later call.
    std::optional<Bytes> next();

    // Bytes received and not yet delivered.
    std::size_t pending() const noexcept { return buffer_.size() - consumed_; }

private:
    Bytes buffer_;
    std::size_t consumed_ = 0;
    std::optional<std::uint32_t> failed_;
};

}  // namespace kestrava
