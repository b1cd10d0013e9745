#pragma once
#include <memory>
#include <string>

namespace kestrava {

// Keeps the system from idling into sleep while something long runs. A held
// lock ends when its token is released or destroyed.
class SleepInhibitor {
public:
    class Token {
    public:
        virtual ~Token() = default;
        Token() = default;
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
    };
    virtual ~SleepInhibitor() = default;
    // Never fails: without a way to hold the system awake the token holds nothing.
    virtual std::unique_ptr<Token> begin(const std::string& reason) = 0;
};

}  // namespace kestrava
