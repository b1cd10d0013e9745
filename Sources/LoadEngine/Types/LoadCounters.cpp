#include "LoadEngine/Types/LoadCounters.hpp"

namespace kestrava::load {

void LoadCounters::add(const LoadCounters& o) noexcept {
    attempts += o.attempts;
    established += o.established;
    accepted += o.accepted;
    closedByApp += o.closedByApp;
    responses += o.responses;
    bytesReceived += o.bytesReceived;
    bytesSent += o.bytesSent;
    failures.add(o.failures);
}

}  // namespace kestrava::load
