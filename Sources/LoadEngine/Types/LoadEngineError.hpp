#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>

namespace kestrava::load {

// The engine's own set-up failure; what() is the user text.
class LoadEngineError : public std::runtime_error {
public:
    struct InvalidSession {
        std::int64_t count = 0;
        friend bool operator==(const InvalidSession&, const InvalidSession&) = default;
    };
    struct System {
        std::string operation;
        std::int32_t code = 0;
        friend bool operator==(const System&, const System&) = default;
    };
    using Value = std::variant<InvalidSession, System>;

    explicit LoadEngineError(Value value);
    static LoadEngineError invalidSession(std::int64_t count) { return LoadEngineError(InvalidSession{count}); }
    static LoadEngineError system(std::string operation, std::int32_t code) {
        return LoadEngineError(System{std::move(operation), code});
    }

    const Value& value() const noexcept { return value_; }
    std::string errorDescription() const { return what(); }

    friend bool operator==(const LoadEngineError& a, const LoadEngineError& b) { return a.value_ == b.value_; }

private:
    static std::string describe(const Value& value);
    Value value_;
};

}  // namespace kestrava::load
