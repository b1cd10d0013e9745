#include "SpeedTest/Transfer/UploadPayloadFile.hpp"

#include <algorithm>
#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

namespace kestrava {

UploadPayloadFile::UploadPayloadFile(std::span<const std::uint8_t> window) {
    if (window.empty()) return;
    fd_.reset(::memfd_create("kestrava-upload", MFD_CLOEXEC));
    if (!fd_) return;
    const std::size_t copies = std::max<std::size_t>(1, targetBytes / window.size());
    for (std::size_t copy = 0; copy < copies; ++copy) {
        for (std::size_t written = 0; written < window.size();) {
            const ssize_t w = ::write(fd_.get(), window.data() + written, window.size() - written);
            if (w > 0) {
                written += static_cast<std::size_t>(w);
            } else if (w < 0 && errno == EINTR) {
                continue;
            } else {
                fd_.reset();
                return;
            }
        }
    }
    size_ = copies * window.size();
}

}  // namespace kestrava
