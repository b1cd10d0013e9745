#pragma once
#include <string>

namespace kestrava {

// Who issues a load report: shown in its header, closing box and PDF footer.
struct LoadReportIdentity {
    std::string name;
    std::string tagline;
    std::string whatsapp;
    std::string email;
    std::string site;

    // The product's own identity; its contacts are reserved placeholders that reach nobody.
    static const LoadReportIdentity& standard();

    bool operator==(const LoadReportIdentity&) const = default;
};

}  // namespace kestrava
