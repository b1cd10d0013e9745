#pragma once
#include <exception>

namespace kestrava {

// The system refused every discovery request (EPERM, EACCES): a firewall of
// this computer drops what it sends to the local network.
class LocalNetworkRefused : public std::exception {
public:
    const char* what() const noexcept override { return "O sistema recusou o envio para a rede local."; }
};

}  // namespace kestrava
