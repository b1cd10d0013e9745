#include "ProbeServer/Protocol/FrameDecoder.hpp"

#include <string>

#include "ProbeServer/Protocol/ControlFrame.hpp"

namespace kestrava {

FrameDecoder::Failure::Failure(std::uint32_t length)
    : std::runtime_error("Mensagem de " + std::to_string(length) + " bytes: o limite é 64 KiB (e não pode ser vazia)."),
      length_(length) {}

void FrameDecoder::append(ByteView bytes) {
    // Drop what was delivered: all of it when nothing is pending, or a large
    // consumed prefix once it outweighs what is left.
    if (consumed_ == buffer_.size()) {
        buffer_.clear();
        consumed_ = 0;
    } else if (consumed_ > ControlFrame::maxBodySize && consumed_ * 2 > buffer_.size()) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(consumed_));
        consumed_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<Bytes> FrameDecoder::next() {
    if (failed_) throw Failure(*failed_);
    if (pending() < ControlFrame::headerSize) return std::nullopt;
    const std::uint32_t length = BigEndian::load<std::uint32_t>(buffer_.data() + consumed_);
    if (!ControlFrame::acceptsLength(length)) {
        failed_ = length;
        throw Failure(length);
    }
    if (pending() - ControlFrame::headerSize < length) return std::nullopt;
    const auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(consumed_ + ControlFrame::headerSize);
    Bytes body(begin, begin + length);
    consumed_ += ControlFrame::headerSize + length;
    return body;
}

}  // namespace kestrava
