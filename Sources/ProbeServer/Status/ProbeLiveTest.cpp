#include "ProbeServer/Status/ProbeLiveTest.hpp"

namespace kestrava {

double ProbeLiveTest::headlineMbps() const noexcept {
    switch (kind) {
    case ProbeTestKind::tcpUpload:
    case ProbeTestKind::udpUpload: return rxMbps;
    case ProbeTestKind::tcpBidir:
    case ProbeTestKind::load: return rxMbps + txMbps;
    case ProbeTestKind::peer: return 0;
    case ProbeTestKind::tcpDownload:
    case ProbeTestKind::udpDownload: return txMbps;
    }
    return 0;
}

double ProbeLiveTest::progress() const noexcept {
    if (!(duration > 0)) return 0;
    double quotient = elapsed / duration;
    if (!(quotient > 0)) return 0;  // negative or not a number
    return quotient >= 1 ? 1 : quotient;
}

std::string_view rawValue(ProbeLiveTest::Stage stage) noexcept {
    switch (stage) {
    case ProbeLiveTest::Stage::preparing: return "preparing";
    case ProbeLiveTest::Stage::running: return "running";
    case ProbeLiveTest::Stage::finishing: return "finishing";
    }
    return "preparing";
}

}  // namespace kestrava
