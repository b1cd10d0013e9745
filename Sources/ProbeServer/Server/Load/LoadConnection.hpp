#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/UniqueFd.hpp"
#include "Platform/UptimeClock.hpp"
#include "ProbeServer/Protocol/LoadWire.hpp"
#include "ProbeServer/Server/Load/LoadParser.hpp"

namespace kestrava {

class LoadRun;

// One admitted load connection, private to its reactor: the parser's state,
// the queue of requested responses, the message being written and the
// pacing credit of the download stream. No buffer of its own beyond the
// 17-byte header; payload comes from the reactor's block.
struct LoadConnection {
    struct PendingResponse {
        std::uint32_t seq = 0;
        std::uint64_t sentNs = 0;
        std::uint32_t length = 0;
    };

    // Back-pressure on requests: reading stops at this many waiting
    // responses and resumes at the lower mark.
    static constexpr std::size_t readPauseAt = 256;
    static constexpr std::size_t readResumeAt = 64;

    LoadConnection(UniqueFd socket, std::uint64_t id, std::shared_ptr<LoadRun> run)
        : socket(std::move(socket)), fd(this->socket.get()), id(id), run(std::move(run)) {}

    UniqueFd socket;  // closed with the connection
    int fd;           // socket's descriptor, borrowed for the calls
    std::uint64_t id;
    std::shared_ptr<LoadRun> run;
    LoadParser parser;
    bool goodbye = false;

    std::vector<PendingResponse> responses;
    std::size_t responseHead = 0;

    std::array<std::uint8_t, LoadWire::responseHeaderSize> header{};
    bool writing = false;
    bool writingResponse = false;
    std::size_t headerLength = 0, headerSent = 0;
    std::size_t dataLength = 0, dataSent = 0;

    bool downloading = false;
    bool unlimited = false;
    double bytesPerSecond = 0;
    std::size_t blockLength = 0;
    double capacity = 0;
    double tokens = 0;
    UptimeInstant refilled{};
    std::optional<UptimeInstant> wakeAt;  // the pending wake-up of a paced stream

    bool readEnabled = true;
    bool writeEnabled = false;

    std::size_t waitingResponses() const noexcept { return responses.size() - responseHead; }
    // What one paced block costs: its payload and its 5-byte header.
    double blockCost() const noexcept { return static_cast<double>(blockLength + LoadWire::blockHeaderSize); }

    // 'D': starts the download stream or changes its rate (0: as fast as
    // possible). A limited rate sends blocks of about 20 ms with at most about
    // 100 ms of credit; a re-rate keeps the credit accrued so far.
    void setRate(std::uint32_t kbps, UptimeInstant now) noexcept;
    // Brings the credit up to now.
    void refill(UptimeInstant now) noexcept;
    // When enough credit for the next block will have accrued (after refill).
    UptimeInstant nextBlockAt(UptimeInstant now) noexcept;
    // 'H': no further block (one being written is finished).
    void halt() noexcept {
        downloading = false;
        wakeAt.reset();
    }
};

}  // namespace kestrava
