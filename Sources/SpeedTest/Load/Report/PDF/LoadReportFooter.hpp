#pragma once
#include "SpeedTest/Load/Report/LoadReportError.hpp"
#include "SpeedTest/Load/Report/LoadReportIdentity.hpp"

#include <QByteArray>

#include <string>
#include <variant>

namespace kestrava {

// Puts the footer on every page of a printed report and sets its Info fields.
struct LoadReportFooter {
    // The left footer text: name · site · whatsapp.
    static std::string leftText(const LoadReportIdentity& identity);
    // The stamped PDF, or "PDF inválido" when `pdf` is not one.
    static std::variant<QByteArray, LoadReportError> stamp(const QByteArray& pdf, const LoadReportIdentity& identity,
                                                           const std::string& title);
};

}  // namespace kestrava
