#pragma once
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "LanCore/Address/IPv4Address.hpp"
#include "SpeedTest/Probe/Updates/ProbeUpdateCatalog.hpp"
#include "SpeedTest/Results/ProbeInfo.hpp"

namespace kestrava {

// A build that does not match its catalogue entry: it is not sent.
class ProbeBuildMismatch : public std::exception {
public:
    const char* what() const noexcept override {
        return "A versão do Probe embutida no app não confere com o catálogo (tamanho ou SHA-256). Nada foi enviado.";
    }
};

// How the wait for a restarted probe paces its queries.
struct ProbeWaitPacing {
    std::chrono::duration<double> firstPause{0.8};
    double queryTimeout = 1.5;  // seconds
    std::chrono::duration<double> pause{0.7};
};

// Pushes a probe build over a control connection of its own (hello, offer,
// chunks, confirmation), then waits for the probe to come back.
struct ProbeUpdater {
    ProbeUpdater() = delete;
    using Progress = std::function<void(double)>;
    using Duration = std::chrono::duration<double>;

    static constexpr double openTimeout = 4;
    static constexpr double welcomeTimeout = 5;
    static constexpr double readyTimeout = 8;
    static constexpr double doneTimeout = 20;
    static constexpr const char* welcomeLabel = "apresentação (welcome)";
    static constexpr const char* readyLabel = "aceite da atualização";
    static constexpr const char* doneLabel = "conferência da atualização";

    // Chunk sizes the probe may ask for are kept between these. The upper one
    // is the largest whose "updateChunk" frame, with any offset, stays within
    // the 65,536-byte frame limit (65,472 base64 characters).
    static constexpr std::int64_t minChunk = 1'024;
    static constexpr std::int64_t maxChunk = 49'104;
    static std::int64_t chunkSize(std::int64_t requested) noexcept;

    // Throws ProbeBuildMismatch before connecting when the build's length or
    // SHA-256 differs from the package's; otherwise the open's, a send's or a
    // wait's ProbeFailure, or ProbeCancelled. progress gets the share written
    // after each chunk, on the calling thread.
    static void send(IPv4Address host, std::uint16_t port, std::optional<std::uint32_t> interfaceIndex,
                     const std::string& version, const ProbeUpdateCatalog::Package& package,
                     std::span<const std::uint8_t> payload, const Progress& progress, std::stop_token stop = {});

    using WaitPacing = ProbeWaitPacing;

    // The probe's description once it answers with a version not older than
    // the expected one (or one that cannot be compared); none when the
    // time-out passes first, or at once when stop is requested.
    static std::optional<speedresult::ProbeInfo> waitBack(IPv4Address host, std::uint16_t port,
                                                          std::optional<std::uint32_t> interfaceIndex,
                                                          const std::string& version, Duration timeout,
                                                          std::stop_token stop = {}, WaitPacing pacing = {});
};

}  // namespace kestrava
