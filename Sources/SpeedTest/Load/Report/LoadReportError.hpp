#pragma once
#include <string>

namespace kestrava {

// Why a report could not be made; `reason` is a short Portuguese text.
struct LoadReportError {
    std::string reason;

    // "Não foi possível gerar o laudo: " followed by the reason.
    std::string description() const;

    static constexpr const char* printFailed = "a impressão em PDF falhou";
    static constexpr const char* invalidPDF = "PDF inválido";

    bool operator==(const LoadReportError&) const = default;
};

}  // namespace kestrava
