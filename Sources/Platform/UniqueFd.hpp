#pragma once

namespace kestrava {

// The one owner of a file descriptor: closes it when destroyed or reset, and
// moves but never copies, so every descriptor has exactly one owner. A raw
// descriptor taken with get() is only borrowed; release() hands it to a
// caller that must close it by other means.
class UniqueFd {
public:
    UniqueFd() noexcept = default;
    // Takes ownership; a negative value means no descriptor.
    explicit UniqueFd(int fd) noexcept : fd_(fd < 0 ? -1 : fd) {}
    ~UniqueFd() { reset(); }

    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return valid(); }

    // Gives the descriptor up without closing it.
    int release() noexcept {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

    // Closes the held descriptor (if any) and takes fd instead.
    void reset(int fd = -1) noexcept;

    // Closes now and reports how: 0, or the errno of the failed close (a
    // write-back error of a file). Empty afterwards either way; closing an
    // empty owner returns 0.
    int close() noexcept;

private:
    int fd_ = -1;
};

}  // namespace kestrava
