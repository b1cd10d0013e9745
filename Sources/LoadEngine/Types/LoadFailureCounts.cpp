#include "LoadEngine/Types/LoadFailureCounts.hpp"

#include "LoadEngine/Types/LoadJSON.hpp"

namespace kestrava::load {
using detail::LoadJSON;

namespace {
constexpr const char* names[loadFailureKindCount] = {
    "refused", "connectTimeout", "unreachable", "probeLimit", "probeRefused",     "acceptTimeout",
    "reset",   "closedByPeer",   "stalled",     "localPorts", "localDescriptors", "other"};

template <typename Counts>
auto& at(Counts& c, LoadFailureKind kind) {
    switch (kind) {
    case LoadFailureKind::refused: return c.refused;
    case LoadFailureKind::connectTimeout: return c.connectTimeout;
    case LoadFailureKind::unreachable: return c.unreachable;
    case LoadFailureKind::probeLimit: return c.probeLimit;
    case LoadFailureKind::probeRefused: return c.probeRefused;
    case LoadFailureKind::acceptTimeout: return c.acceptTimeout;
    case LoadFailureKind::reset: return c.reset;
    case LoadFailureKind::closedByPeer: return c.closedByPeer;
    case LoadFailureKind::stalled: return c.stalled;
    case LoadFailureKind::localPorts: return c.localPorts;
    case LoadFailureKind::localDescriptors: return c.localDescriptors;
    case LoadFailureKind::other: break;
    }
    return c.other;
}
}  // namespace

std::uint64_t& LoadFailureCounts::operator[](LoadFailureKind kind) noexcept { return at(*this, kind); }
std::uint64_t LoadFailureCounts::operator[](LoadFailureKind kind) const noexcept { return at(*this, kind); }

void LoadFailureCounts::add(const LoadFailureCounts& o) noexcept {
    for (std::size_t i = 0; i < loadFailureKindCount; ++i) {
        auto k = static_cast<LoadFailureKind>(i);
        (*this)[k] += o[k];
    }
}

std::uint64_t LoadFailureCounts::total() const noexcept {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < loadFailureKindCount; ++i) sum += (*this)[static_cast<LoadFailureKind>(i)];
    return sum;
}

std::uint64_t LoadFailureCounts::opening() const noexcept {
    return refused + connectTimeout + unreachable + probeLimit + probeRefused + acceptTimeout + localPorts +
           localDescriptors;
}

void to_json(nlohmann::json& j, const LoadFailureCounts& counts) {
    j = nlohmann::json::object();
    for (std::size_t i = 0; i < loadFailureKindCount; ++i) j[names[i]] = counts[static_cast<LoadFailureKind>(i)];
}

void from_json(const nlohmann::json& j, LoadFailureCounts& counts) {
    LoadJSON::object(j, "failures");
    LoadFailureCounts c;
    for (std::size_t i = 0; i < loadFailureKindCount; ++i)
        c[static_cast<LoadFailureKind>(i)] = LoadJSON::required<std::uint64_t>(j, names[i]);
    counts = c;
}

}  // namespace kestrava::load
