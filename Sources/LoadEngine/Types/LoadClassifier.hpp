#pragma once
#include <cstdint>
#include <optional>

#include "LoadEngine/Types/LoadFailureKind.hpp"

namespace kestrava::load {

// Sorts the errno of a failed load socket operation into a failure kind.
struct LoadClassifier {
    LoadClassifier() = delete;

    struct ConnectOutcome {
        LoadFailureKind kind;
        LoadFailureDetail detail;
        std::optional<LoadLocalLimit> limit;
        friend bool operator==(const ConnectOutcome&, const ConnectOutcome&) = default;
    };
    struct TransferOutcome {
        LoadFailureKind kind;
        LoadFailureDetail detail;
        friend bool operator==(const TransferOutcome&, const TransferOutcome&) = default;
    };

    // The handshake failed (or the socket closed or errored before it finished).
    static ConnectOutcome connectFailure(std::int32_t code) noexcept;
    // A read or write failed after the handshake; accepted: the connection was in use.
    static TransferOutcome transferFailure(std::int32_t code, bool accepted) noexcept;
};

}  // namespace kestrava::load
