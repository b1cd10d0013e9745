#pragma once
#include <array>
#include <cstdint>
#include <cstring>

#include "LoadEngine/Stream/LoadWire.hpp"
#include "Platform/UptimeClock.hpp"

namespace kestrava::load {

// One queued frame: up to 32 header bytes, then `filler` bytes cut from the
// shared filler page.
struct LoadOutItem {
    std::array<std::uint64_t, 4> header{};  // 32 bytes
    std::int64_t headerLength = 0;
    std::int64_t filler = 0;
    bool counted = true;  // false only for the opening: it is not in bytesSent

    std::uint8_t* bytes() noexcept { return reinterpret_cast<std::uint8_t*>(header.data()); }
    const std::uint8_t* bytes() const noexcept { return reinterpret_cast<const std::uint8_t*>(header.data()); }
    std::int64_t size() const noexcept { return headerLength + filler; }

    void put8(std::uint8_t v) noexcept { bytes()[headerLength++] = v; }
    void put16(std::uint16_t v) noexcept {
        LoadWire::store16(bytes() + headerLength, v);
        headerLength += 2;
    }
    void put32(std::uint32_t v) noexcept {
        LoadWire::store32(bytes() + headerLength, v);
        headerLength += 4;
    }
    void put64(std::uint64_t v) noexcept {
        LoadWire::store64(bytes() + headerLength, v);
        headerLength += 8;
    }
    void putBytes(const std::uint8_t* p, std::size_t n) noexcept {
        std::memcpy(bytes() + headerLength, p, n);
        headerLength += static_cast<std::int64_t>(n);
    }

    // The planned instant travels as uptime nanoseconds.
    static LoadOutItem query(std::uint32_t seq, UptimeInstant planned, std::uint32_t responseLength,
                             std::uint16_t pad) noexcept {
        LoadOutItem item;
        item.put8(LoadWire::query);
        item.put32(seq);
        item.put64(nanosecondsOf(planned));
        item.put32(responseLength);
        item.put16(pad);
        item.filler = pad;
        return item;
    }
    static LoadOutItem download(std::uint32_t kbps) noexcept {
        LoadOutItem item;
        item.put8(LoadWire::download);
        item.put32(kbps);
        return item;
    }
    static LoadOutItem single(std::uint8_t type) noexcept {
        LoadOutItem item;
        item.put8(type);
        return item;
    }
    static LoadOutItem upload(std::uint32_t length) noexcept {
        LoadOutItem item;
        item.put8(LoadWire::upload);
        item.put32(length);
        item.filler = length;
        return item;
    }
};

}  // namespace kestrava::load
