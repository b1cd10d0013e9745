#include "ProbeServer/Server/ServerServices.hpp"

namespace kestrava {

// The TCP test is served by the control session itself: without services the
// probe serves TCP tests, "info" and the host description only.
ServerServices ServerServices::standard() { return {}; }

}  // namespace kestrava
