#include "SpeedTest/Engine/Internet/FastRangeSizer.hpp"

#include <algorithm>

namespace kestrava {

long long FastRangeSizer::size(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto found = counts_.find(key);
    const long long done = found == counts_.end() ? 0 : found->second;
    return std::max(maximum_ - done, 1LL);
}

void FastRangeSizer::completed(const std::string& key) {
    std::lock_guard lock(mutex_);
    ++counts_[key];
}

}  // namespace kestrava
