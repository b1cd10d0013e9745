#include "Platform/RepeatedMemoryFile.hpp"

#include <algorithm>
#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

namespace kestrava {

RepeatedMemoryFile::RepeatedMemoryFile(std::span<const std::uint8_t> block) {
    if (block.empty()) return;
    fd_.reset(::memfd_create("kestrava-payload", MFD_CLOEXEC));
    if (!fd_) return;
    const std::size_t copies = std::max<std::size_t>(1, targetBytes / block.size());
    for (std::size_t copy = 0; copy < copies; ++copy) {
        for (std::size_t written = 0; written < block.size();) {
            const ssize_t w = ::write(fd_.get(), block.data() + written, block.size() - written);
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
    size_ = copies * block.size();
}

}  // namespace kestrava
