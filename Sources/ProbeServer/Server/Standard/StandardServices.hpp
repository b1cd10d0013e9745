#pragma once
#include "ProbeServer/Server/ServerServices.hpp"

namespace kestrava {

// Every service beside the TCP test: the UDP service and tests, the load test
// and the probe-to-probe relay. The probe runs with these; the server core
// itself knows none of them.
ServerServices standardServices();

}  // namespace kestrava
