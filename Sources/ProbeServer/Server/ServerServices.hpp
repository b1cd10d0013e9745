#pragma once
// The seams through which the server's other services plug into the core:
//
// - udpService: the body of the "Kestrava.probe.udp" thread, which reads the
//   UDP port (echo, discovery, registration, upload test packets) until the
//   server stops. Absent: nobody reads the UDP port.
// - sessionHandlers: the SessionTestHandler objects of one control session
//   (UDP tests, load test, probe-to-probe relay). Absent or empty: those
//   requests are refused ("udp" and "load" with code "internal", "peer…" as
//   a probe without a peer provider).
// - loadConnections: the LoadConnectionHandler of one reactor loop, which
//   admits and serves 'L' connections. Absent: they are refused with 'N' 1.
// - loadTest / peerRelay: what the host description may announce ("load"
//   capability, "peer" feature); only true when the services above serve them.
//
// They travel in ProbeServer::Configuration::services. A default-constructed
// ServerServices is the bare server (TCP tests, "info" and the host
// description only); standardServices() (ProbeServer/Server/Standard, a
// target above this one) installs every service.

#include <functional>
#include <memory>
#include <vector>

namespace kestrava {

class ControlSession;
class LoadConnectionHandler;
class ReactorLoop;
class ServerCore;
class SessionTestHandler;

struct ServerServices {
    std::function<void(ServerCore&)> udpService;
    std::function<std::vector<std::unique_ptr<SessionTestHandler>>(ControlSession&)> sessionHandlers;
    std::function<std::unique_ptr<LoadConnectionHandler>(ReactorLoop&, ServerCore&)> loadConnections;
    bool loadTest = false;
    bool peerRelay = false;
};

}  // namespace kestrava
