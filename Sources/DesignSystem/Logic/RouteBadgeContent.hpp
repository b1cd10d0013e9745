#pragma once
#include "LanCore/Interfaces/NetInterface.hpp"

#include <optional>
#include <string>

namespace kestrava {

// What the route badge shows for the interface the tests use.
struct RouteBadgeContent {
    std::string symbol;                    // the kind's symbol, "network.slash" without an interface
    bool accent = false;                   // accent colour when connected, else secondary
    std::string title;                     // "Por <name>" or "Nenhuma interface"
    std::optional<std::string> address;    // primary subnet's address, dotted
    std::optional<std::string> linkSpeed;  // known speed, not for Wi-Fi

    static constexpr const char* helpText =
        "Os testes saem por esta interface. Troque no seletor da barra de ferramentas.";

    static RouteBadgeContent make(const std::optional<NetInterface>& selected);
    friend bool operator==(const RouteBadgeContent&, const RouteBadgeContent&) = default;
};

}  // namespace kestrava
