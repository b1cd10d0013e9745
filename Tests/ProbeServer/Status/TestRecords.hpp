#pragma once
#include "ProbeServer/Status/ProbeTestRecord.hpp"
#include "ProbeServer/Status/ReferenceDate.hpp"

#include <chrono>
#include <string>

namespace kestrava::testing {

// A date given as seconds since 2001-01-01 UTC, the stored form.
inline ProbeTestRecord::Date referenceDate(double seconds) { return ReferenceDate::date(seconds); }

inline ProbeTestRecord tcpRecord(ProbeTestKind kind = ProbeTestKind::tcpDownload, std::string peer = "192.168.0.20",
                                 double at = 800'000'000.25) {
    ProbeTestRecord r;
    r.kind = kind;
    r.peer = std::move(peer);
    r.date = referenceDate(at);
    r.seconds = 10;
    r.rxBytes = 1'000;
    r.txBytes = 117'875'000;
    r.rxMbps = 0.8;
    r.txMbps = 94.3;
    r.streams = 4;
    return r;
}

}  // namespace kestrava::testing
