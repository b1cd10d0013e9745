#include <gtest/gtest.h>

#include <chrono>

#include "SpeedTest/Load/Views/Report/Logic/LoadReportFileName.hpp"

namespace kestrava {
namespace {

using namespace std::chrono_literals;

TEST(LoadReportFileName, ClientOrProbeWithTheUTCDate) {
    LoadRunSummary run;
    run.probe.name = "Sala/2 B";
    // 22:30 in São Paulo on the 10th is already the 11th in UTC.
    run.date = std::chrono::sys_days{std::chrono::year{2026} / 3 / 11} + 1h + 30min;
    struct Case {
        std::string client;
        std::string name;
    } cases[] = {
        {"", "Laudo_Bombardeio_Sala-2_B_2026-03-11.pdf"},
        {" \t ", "Laudo_Bombardeio_Sala-2_B_2026-03-11.pdf"},
        {"ACME/Filial Sul", "Laudo_Bombardeio_ACME-Filial_Sul_2026-03-11.pdf"},
        {" Café ", "Laudo_Bombardeio__Café__2026-03-11.pdf"},
        {"Linha\num", "Laudo_Bombardeio_Linhaum_2026-03-11.pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(LoadReportFileName::make(run, c.client), c.name) << c.client;
}

TEST(LoadReportFileName, LongNamesFitOneFileNameOnWholeCharacters) {
    LoadRunSummary run;
    std::string client;
    for (int i = 0; i < 200; ++i) client += "ç";
    const auto name = LoadReportFileName::make(run, client);
    EXPECT_LE(name.size(), 255u);
    EXPECT_GT(name.size(), 252u);
    EXPECT_EQ(name.substr(name.size() - 15), "_1970-01-01.pdf");
    EXPECT_EQ((name.size() - 17 - 15) % 2, 0u);  // no half "ç"
}

}  // namespace
}  // namespace kestrava
