#pragma once
// The loopback's own limit, measured beside the probe: a bare pair of our own
// per stream, the sender handing the kernel a memory file with sendfile, the
// receiver reading into the same size as the benchmark's client.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace kestrava::bench {

// A memory file holding a block of bytes that do not compress, repeated to a
// few MiB, so that one sendfile call hands the kernel many blocks.
class MemoryFile {
public:
    static constexpr std::size_t blockSize = 128 * 1024;
    static constexpr std::size_t fileSize = 32 * blockSize;  // 4 MiB
    MemoryFile();
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    int fd() const noexcept { return fd_; }

    // Sends the file over and over on a blocking socket until `stop`, the peer
    // or an error; the bytes sent.
    std::uint64_t sendUntil(int socket, const std::atomic<bool>& stop) const;

private:
    int fd_ = -1;
};

class LoopbackLimit {
public:
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Megabits per second that reached the receivers, over their own time
    // (first byte to last), with `streams` pairs for `seconds`.
    static double measure(int streams, int seconds, std::size_t readSize);
};

}  // namespace kestrava::bench
