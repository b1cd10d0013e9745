#pragma once
#include "SpeedTest/Results/SpeedTestResult.hpp"
#include "SpeedTest/Statistics/BufferbloatGrade.hpp"

#include <optional>
#include <string>

namespace kestrava {

// What the bufferbloat card shows for a result.
struct BufferbloatContent {
    std::string title;
    std::optional<BufferbloatGrade> grade;  // none: no loaded latency in this test
    std::string increaseLine;               // "Aumento médio sob carga: +37 ms"
    std::string meaningLine;                // its meaning, capitalised, with a full stop
    std::string latencyLine;                // "Médias (eco UDP ao Probe): sem carga 0,50 ms · …"
    std::string scaleNote;

    static constexpr const char* noData = "Sem dados de latência com carga neste teste.";
    static constexpr const char* waveformAddress = "https://www.waveform.com/tools/bufferbloat";

    static BufferbloatContent make(const SpeedTestResult& result);
    static std::string latencyText(const SpeedTestResult& result);
};

}  // namespace kestrava
