#include "LoadEngine/Types/LoadClassifier.hpp"

#include <cerrno>

namespace kestrava::load {

namespace {
bool unreachableCode(std::int32_t code) {
    return code == ENETDOWN || code == ENETUNREACH || code == EHOSTDOWN || code == EHOSTUNREACH;
}
}  // namespace

LoadClassifier::ConnectOutcome LoadClassifier::connectFailure(std::int32_t code) noexcept {
    using K = LoadFailureKind;
    using D = LoadFailureDetail;
    if (code == ENFILE || code == EMFILE) return {K::localDescriptors, D::none, LoadLocalLimit::fileDescriptors};
    if (code == EADDRNOTAVAIL) return {K::localPorts, D::none, LoadLocalLimit::ports};
    if (unreachableCode(code)) return {K::unreachable, D::none, std::nullopt};
    if (code == ECONNRESET || code == ECONNREFUSED) return {K::refused, D::none, std::nullopt};
    if (code == ETIMEDOUT) return {K::connectTimeout, D::none, std::nullopt};
    return {K::other, D::system, std::nullopt};
}

LoadClassifier::TransferOutcome LoadClassifier::transferFailure(std::int32_t code, bool accepted) noexcept {
    using K = LoadFailureKind;
    using D = LoadFailureDetail;
    if (unreachableCode(code)) return {K::unreachable, D::none};
    if (code == EPIPE || code == ECONNABORTED || code == ECONNRESET)
        return accepted ? TransferOutcome{K::reset, D::none} : TransferOutcome{K::other, D::earlyReset};
    if (code == ETIMEDOUT)
        return accepted ? TransferOutcome{K::stalled, D::none} : TransferOutcome{K::acceptTimeout, D::none};
    return {K::other, D::system};
}

}  // namespace kestrava::load
