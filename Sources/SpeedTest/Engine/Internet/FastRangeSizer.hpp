#pragma once
#include <map>
#include <mutex>
#include <string>

namespace kestrava {

// Range sizes for one transfer phase: each request to a server asks for one
// byte fewer than the one before, so that no two requests of a phase to that
// server name the same range (and no cache can answer them). Thread-safe.
class FastRangeSizer {
public:
    explicit FastRangeSizer(long long maximum) : maximum_(maximum) {}
    FastRangeSizer(const FastRangeSizer&) = delete;
    FastRangeSizer& operator=(const FastRangeSizer&) = delete;

    // The maximum less the requests completed for the key, at least 1.
    long long size(const std::string& key) const;
    void completed(const std::string& key);

    long long maximum() const noexcept { return maximum_; }

private:
    const long long maximum_;
    mutable std::mutex mutex_;
    std::map<std::string, long long> counts_;
};

}  // namespace kestrava
