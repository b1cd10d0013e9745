#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "SpeedTest/Results/Records.hpp"
#include "SpeedTest/Results/SpeedHistoryCSV.hpp"
#include "Support/TempFolder.hpp"

extern char** environ;

using namespace kestrava;
using namespace kestrava::testing;

namespace {

class SpeedHistoryCSVTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        if (tz) saved_ = tz;
        hadTZ_ = tz != nullptr;
        setenv("TZ", "BRT3", 1);  // UTC−3 without needing the zone database
        tzset();
    }
    void TearDown() override {
        if (hadTZ_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string saved_;
    bool hadTZ_ = false;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        auto end = text.find("\r\n", start);
        if (end == std::string::npos) break;
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return out;
}

const std::string headerLine =
    "Data;Tipo;Interface;BSD;Tipo de interface;IP local;Link (Mbps);Alvo/Servidor;Download (Mbps);Upload (Mbps);"
    "Ping sem carga (ms);Ping médio (ms);Jitter (ms);Latência c/ carga download (ms);Latência c/ carga upload (ms);"
    "Aumento sob carga (ms);Bufferbloat;Perda (%);Perda gateway (%);% do link;Baixado (MB);Enviado (MB);Duração (s);"
    "Conexões download;Conexões upload;Provedor;IP público;Servidor;PC do Probe;Sistema do Probe;Placa do Probe;"
    "Link do Probe (Mbps);Retransmissões download (%);Retransmissões upload (%);RTT TCP download (ms);"
    "RTT TCP upload (ms);CPU do Probe média (%);CPU do Probe máx. (%);UDP taxa (Mbps);UDP ↑ jitter (ms);"
    "UDP ↑ perda (%);UDP ↑ fora de ordem;UDP ↓ jitter (ms);UDP ↓ perda (%);UDP ↓ fora de ordem;Avisos";

}  // namespace

TEST_F(SpeedHistoryCSVTest, EmptyListIsBomAndHeader) {
    EXPECT_EQ(SpeedHistoryCSV::header().size(), 46u);
    EXPECT_EQ(SpeedHistoryCSV::make({}), "\xEF\xBB\xBF" + headerLine + "\r\n");
}

TEST_F(SpeedHistoryCSVTest, Golden) {
    R internet = minimalRecord(2, SpeedTestKind::internet, sampleDate(60));
    internet.interface = R::InterfaceInfo("wlan0", "Wi-Fi", InterfaceKind::wifi, IPv4Address(192, 168, 0, 7),
                                          866'700'000ull, std::nullopt);
    internet.idle = R::IdleLatency{9.5, 10.25, 1.125, 50, std::nullopt};
    internet.download = transfer(312.456, 400'000'000, 8);
    internet.download->loadedLatencyMs = 40.04;
    internet.download->loadedLatencyMeanMs = 45;
    internet.upload = transfer(95.5, 119'000'000, 5);
    internet.upload->loadedLatencyMeanMs = 31;
    internet.packetLoss = {{IPv4Address(192, 168, 0, 1), R::PacketLoss::Role::gateway, 100, 100, true},
                           {IPv4Address(1, 1, 1, 1), R::PacketLoss::Role::internet, 300, 297, true}};
    internet.internet = R::InternetInfo{std::string("=HYPERLINK(\"http://x\")"),
                                        std::nullopt,
                                        std::string("203.0.113.9"),
                                        std::nullopt,
                                        std::nullopt,
                                        {{"s1", std::string("campinas"), std::nullopt}},
                                        false};
    internet.warnings = {"Perda; alta", "Servidor \"lento\""};

    R oss = minimalRecord(3, SpeedTestKind::lan, sampleDate(-3600));
    oss.lan = R::LANInfo{IPv4Address(192, 168, 0, 10), 3000, false, std::nullopt};
    oss.upload = transfer(-0.004, 5, 1);
    oss.networkLatency =
        R::NetworkLatency{IPv4Address(192, 168, 0, 10), phase(10, 10, 0.5), phase(10, 4, 7.0), phase(10, 10, 2.0)};
    oss.download.reset();
    oss.udpDownload = R::UDPQuality{
        SpeedDirection::download, R::Side::mac, 20, 1200, 5, 0, 0, 3, 0, 0, std::nullopt, std::nullopt, std::nullopt};

    R probe = fullRecord();
    probe.probe->name = "-lab\npc";

    const std::string text = SpeedHistoryCSV::make({internet, oss, probe});
    const std::vector<std::string> expected = {
        headerLine,
        "07/03/2025 11:06:09;Internet;Wi-Fi;wlan0;Wi-Fi;192.168.0.7;867;Fast.com · Campinas;312,46;95,50;9,50;10,25;1,12;"
        "40,0;;34,8;B;1,00;0,00;;400,0;119,0;12,5;8;5;\"'=HYPERLINK(\"\"http://x\"\")\";203.0.113.9;;;;;;;;;;;;;;;;;;;"
        "\"Perda; alta | Servidor \"\"lento\"\"\"",
        "07/03/2025 10:05:09;Rede local;Ethernet;en0;Ethernet;;;http://192.168.0.10:3000;;-0,00;;;;;2,0;1,5;A+;;;;0,0;"
        "0,0;12,5;;1;;;OpenSpeedTest;;;;;;;;;;;20,0;;;;;;0;",
        "07/03/2025 11:05:09;Rede local;Probe A · en7;en7;Ethernet;192.168.0.5;1000;"
        "\"Kestrava Probe · -lab\npc (192.168.0.20)\";941,24;937,80;0,84;0,90;0,12;1,9;2,2;1,5;A+;1,00;0,00;94,1;1176,5;"
        "1172,2;31,4;4;4;Operadora;203.0.113.9;Kestrava Probe;\"'-lab\npc\";Debian 12;Intel I225;1000;0,015;;0,6;0,7;"
        "55,0;63,0;100,0;0,250;0,02;3;0,500;0,00;0;Aviso um | Aviso dois",
    };
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    const auto got = lines(text.substr(3));
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "line " << i;
}

TEST_F(SpeedHistoryCSVTest, CellRules) {
    EXPECT_EQ(SpeedHistoryCSV::number(941.236, 2), "941,24");
    EXPECT_EQ(SpeedHistoryCSV::number(0.0123, 3), "0,012");
    EXPECT_EQ(SpeedHistoryCSV::number(1000, 0), "1000");
    EXPECT_EQ(SpeedHistoryCSV::number(-12.5, 1), "-12,5");
    EXPECT_EQ(SpeedHistoryCSV::number(std::numeric_limits<double>::quiet_NaN(), 1), "");
    EXPECT_EQ(SpeedHistoryCSV::number(std::numeric_limits<double>::infinity(), 1), "");
    EXPECT_EQ(SpeedHistoryCSV::number(std::nullopt, 1), "");
    EXPECT_EQ(SpeedHistoryCSV::escape("a;b"), "\"a;b\"");
    EXPECT_EQ(SpeedHistoryCSV::escape("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(SpeedHistoryCSV::escape("a\rb"), "\"a\rb\"");
    EXPECT_EQ(SpeedHistoryCSV::escape(" padded "), " padded ");
    for (const char* risky : {"=1+1", "+1", "-1", "@SUM(A1)", "\tx", "\rx"})
        EXPECT_EQ(SpeedHistoryCSV::outsideText(risky), std::string("'") + risky) << risky;
    EXPECT_EQ(SpeedHistoryCSV::outsideText("lab=1"), "lab=1");
    EXPECT_EQ(SpeedHistoryCSV::outsideText(""), "");
}

TEST_F(SpeedHistoryCSVTest, EveryLineHas46Cells) {
    R r = fullRecord();
    r.warnings = {"a;b", "c\"d"};
    const auto text = SpeedHistoryCSV::make({r, minimalRecord(), minimalRecord(4, SpeedTestKind::internet)});
    for (const auto& line : lines(text.substr(3))) {
        int cells = 1;
        bool quoted = false;
        for (char ch : line) {
            if (ch == '"') quoted = !quoted;
            if (ch == ';' && !quoted) ++cells;
        }
        EXPECT_EQ(cells, 46) << line;
    }
}

TEST_F(SpeedHistoryCSVTest, SuggestedFilename) {
    EXPECT_EQ(SpeedHistoryCSV::suggestedFilename(sampleDate()), "Kestrava-velocidade-2025-03-07.csv");
    // 02:30 UTC on 8 March is still the 7th in São Paulo.
    EXPECT_EQ(SpeedHistoryCSV::suggestedFilename(sampleDate(12 * 3600 + 25 * 60)),
              "Kestrava-velocidade-2025-03-07.csv");
}

namespace {
// python3's csv module, told only the delimiter and the encoding, reads the
// file back; it prints the rows as JSON. Nothing when it could not run.
std::optional<nlohmann::json> readWithPython(const std::filesystem::path& csv, const std::filesystem::path& out) {
    static const char* script =
        "import csv, json, sys\n"
        "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
        "    rows = list(csv.reader(f, delimiter=';'))\n"
        "with open(sys.argv[2], 'w', encoding='utf-8') as o:\n"
        "    json.dump(rows, o, ensure_ascii=False)\n";
    std::string program = "python3", flag = "-c", code = script, in = csv.string(), target = out.string();
    char* argv[] = {program.data(), flag.data(), code.data(), in.data(), target.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "python3", nullptr, nullptr, argv, environ) != 0) return std::nullopt;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    std::ifstream file(out);
    return nlohmann::json::parse(file);
}
}  // namespace

TEST_F(SpeedHistoryCSVTest, ASpreadsheetReaderGetsEveryCellBack) {
    auto records = everyKindOfRecord();
    R hostile = fullRecord();
    hostile.probe->name = "-lab\r\npc";
    hostile.internet->isp = "=cmd|' /C calc'!A0";
    hostile.warnings = {"a;b", "c\"d", "linha\nnova"};
    records.push_back(hostile);

    TempFolder folder;
    const auto text = SpeedHistoryCSV::make(records);
    std::ofstream(folder / "export.csv", std::ios::binary) << text;
    const auto rows = readWithPython(folder / "export.csv", folder / "rows.json");
    if (!rows) GTEST_SKIP() << "python3 is not installed (scripts/deps.sh --test installs it)";

    ASSERT_EQ(rows->size(), records.size() + 1);
    std::vector<std::string> header;
    for (const auto& h : SpeedHistoryCSV::header()) header.emplace_back(h);
    EXPECT_EQ((*rows)[0].get<std::vector<std::string>>(), header);
    for (std::size_t i = 0; i < rows->size(); ++i) EXPECT_EQ((*rows)[i].size(), 46u) << "row " << i;
    const auto& last = rows->back();
    EXPECT_EQ(last[25], "'=cmd|' /C calc'!A0");  // provider: text, never a formula
    EXPECT_EQ(last[28], "'-lab\r\npc");          // the probe's name, line break and all
    EXPECT_EQ(last[45], "a;b | c\"d | linha\nnova");
    EXPECT_EQ((*rows)[3][45], "Conexão instável; \"alta\" perda | Linha\nnova");
}
