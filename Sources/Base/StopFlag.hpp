#pragma once
#include <stop_token>

namespace kestrava {

// A flag that long-running loops test once per pass; set once, never cleared.
// It is a stop source underneath, so blocking waits can also hang a
// std::stop_callback on token() and wake at once.
class StopFlag {
public:
    StopFlag() = default;
    StopFlag(const StopFlag&) = delete;
    StopFlag& operator=(const StopFlag&) = delete;

    void set() noexcept { source_.request_stop(); }
    bool isSet() const noexcept { return source_.stop_requested(); }
    std::stop_token token() const noexcept { return source_.get_token(); }

private:
    std::stop_source source_;
};

}  // namespace kestrava
