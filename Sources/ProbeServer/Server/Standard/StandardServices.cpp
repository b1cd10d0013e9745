#include "ProbeServer/Server/Standard/StandardServices.hpp"

#include "ProbeServer/Server/Load/LoadServices.hpp"
#include "ProbeServer/Server/Relay/RelayServices.hpp"
#include "ProbeServer/Server/UDP/UDPServices.hpp"

namespace kestrava {

// The TCP test is served by the control session itself; everything else
// plugs in here.
ServerServices standardServices() {
    ServerServices services;
    UDPServices::install(services);
    LoadServices::install(services);
    RelayServices::install(services);
    return services;
}

}  // namespace kestrava
