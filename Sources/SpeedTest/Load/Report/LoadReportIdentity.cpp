#include "SpeedTest/Load/Report/LoadReportIdentity.hpp"

namespace kestrava {

const LoadReportIdentity& LoadReportIdentity::standard() {
    static const LoadReportIdentity identity{
        .name = "Kestrava",
        .tagline = "Medição de rede e testes de carga",
        .whatsapp = "+55 00 00000-0000",
        .email = "laudos@example.com",
        .site = "www.example.com",
    };
    return identity;
}

}  // namespace kestrava
