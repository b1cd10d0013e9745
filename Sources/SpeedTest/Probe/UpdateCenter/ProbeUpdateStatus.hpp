#pragma once
#include <string>
#include <type_traits>
#include <variant>

namespace kestrava {

// Where one probe's update stands.
struct ProbeUpdateStatus {
    // A newer version is available but is not being installed now.
    struct Waiting {
        std::string version;
        friend bool operator==(const Waiting&, const Waiting&) = default;
    };
    // The build is being pushed; progress is the share of its bytes written.
    struct Updating {
        std::string version;
        double progress = 0;
        friend bool operator==(const Updating&, const Updating&) = default;
    };
    // The probe confirmed the build; waiting for it to come back.
    struct Restarting {
        std::string version;
        friend bool operator==(const Restarting&, const Restarting&) = default;
    };
    struct Updated {
        std::string version;
        friend bool operator==(const Updated&, const Updated&) = default;
    };
    // Cannot be updated from here; the reason tells the user what to do.
    struct Manual {
        std::string installed;
        std::string reason;
        friend bool operator==(const Manual&, const Manual&) = default;
    };
    struct Failed {
        std::string message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };

    std::variant<Waiting, Updating, Restarting, Updated, Manual, Failed> value;

    template <typename T, typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, ProbeUpdateStatus>>>
    ProbeUpdateStatus(T v) : value(std::move(v)) {}

    template <typename T>
    const T* get() const noexcept {
        return std::get_if<T>(&value);
    }
    template <typename T>
    bool is() const noexcept {
        return std::holds_alternative<T>(value);
    }

    friend bool operator==(const ProbeUpdateStatus&, const ProbeUpdateStatus&) = default;
};

}  // namespace kestrava
