#pragma once
// Builds netlink dumps byte by byte, the way the kernel frames them.
#include <cstdint>
#include <cstring>
#include <vector>

namespace kestrava::testing {

class NetlinkBuilder {
public:
    // Starts a message of the type with a fixed family header.
    template <typename Header>
    NetlinkBuilder& message(std::uint16_t type, const Header& header) {
        finish();
        start_ = bytes_.size();
        std::uint8_t head[16] = {};
        std::memcpy(head + 4, &type, 2);
        bytes_.insert(bytes_.end(), head, head + 16);
        append(&header, sizeof header);
        pad();
        open_ = true;
        return *this;
    }
    NetlinkBuilder& attribute(std::uint16_t type, const void* data, std::size_t size) {
        const std::uint16_t length = static_cast<std::uint16_t>(4 + size);
        append(&length, 2);
        append(&type, 2);
        append(data, size);
        pad();
        return *this;
    }
    template <typename T>
    NetlinkBuilder& value(std::uint16_t type, const T& v) {
        return attribute(type, &v, sizeof v);
    }
    NetlinkBuilder& text(std::uint16_t type, const char* s) { return attribute(type, s, std::strlen(s) + 1); }
    NetlinkBuilder& ipv4(std::uint16_t type, std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
        const std::uint8_t v[4] = {a, b, c, d};
        return attribute(type, v, 4);
    }
    // Raw bytes inside the current message (nested attributes, next hops).
    NetlinkBuilder& raw(const std::vector<std::uint8_t>& data) {
        append(data.data(), data.size());
        pad();
        return *this;
    }
    std::vector<std::uint8_t> build() {
        finish();
        return bytes_;
    }

    // The bytes of one attribute on its own (for nesting).
    static std::vector<std::uint8_t> attributeBytes(std::uint16_t type, const void* data, std::size_t size) {
        NetlinkBuilder b;
        b.attribute(type, data, size);
        return b.bytes_;
    }

private:
    void append(const void* p, std::size_t n) {
        auto* c = static_cast<const std::uint8_t*>(p);
        bytes_.insert(bytes_.end(), c, c + n);
    }
    void pad() {
        while (bytes_.size() % 4) bytes_.push_back(0);
    }
    void finish() {
        if (!open_) return;
        const std::uint32_t length = static_cast<std::uint32_t>(bytes_.size() - start_);
        std::memcpy(bytes_.data() + start_, &length, 4);
        open_ = false;
    }

    std::vector<std::uint8_t> bytes_;
    std::size_t start_ = 0;
    bool open_ = false;
};

}  // namespace kestrava::testing
