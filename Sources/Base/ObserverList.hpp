#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace kestrava {

// Callbacks of one observable value of a main-thread model. Observers read the
// new value from the model; a callback may remove itself (or others) while
// being notified. Not thread-safe: the model's thread only.
class ObserverList {
public:
    using Token = std::uint64_t;

    Token add(std::function<void()> callback) {
        const Token token = ++last_;
        entries_.emplace_back(token, std::move(callback));
        return token;
    }

    void remove(Token token) {
        std::erase_if(entries_, [token](const auto& e) { return e.first == token; });
    }

    void notify() {
        const auto snapshot = entries_;
        for (const auto& [token, callback] : snapshot) {
            const bool stillThere =
                std::any_of(entries_.begin(), entries_.end(), [t = token](const auto& e) { return e.first == t; });
            if (stillThere) callback();
        }
    }

    std::size_t size() const noexcept { return entries_.size(); }

private:
    std::vector<std::pair<Token, std::function<void()>>> entries_;
    Token last_ = 0;
};

}  // namespace kestrava
