#include "ProbeServer/Server/ServerServices.hpp"

namespace kestrava {

// The TCP test is served by the control session itself; the UDP service, the
// UDP tests, the load test and the probe-to-probe relay plug in here.
ServerServices ServerServices::standard() { return {}; }

}  // namespace kestrava
