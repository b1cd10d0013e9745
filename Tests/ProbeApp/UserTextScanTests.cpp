// Every text in the program's sources: none may call the machine it runs on a
// Mac or its system macOS. The probe and the client run on Linux; "Mac" stays
// only where a text speaks of another machine that said it runs macOS, or
// lists the platforms there are editions for.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Literal {
    std::string file;
    int line = 0;
    std::string text;
};

// The string literals of one C++ source, adjacent pieces joined (so a text
// split over lines is read whole); comments and #include lines are skipped.
std::vector<Literal> literals(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string s = buffer.str();
    std::vector<Literal> found;
    int line = 1;
    bool joining = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            continue;
        }
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n') ++i;
            --i;
            continue;
        }
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            for (i += 2; i + 1 < s.size() && !(s[i] == '*' && s[i + 1] == '/'); ++i)
                if (s[i] == '\n') ++line;
            ++i;
            continue;
        }
        if (c == '#') {
            const auto end = s.find('\n', i);
            if (s.compare(i, 8, "#include") == 0) {
                i = (end == std::string::npos ? s.size() : end) - 1;
                continue;
            }
        }
        if (c == '\'') {  // a character literal, or a digit separator
            if (i + 2 < s.size() && s[i + 1] == '\\')
                i += 2;
            else if (i + 2 < s.size() && s[i + 2] == '\'')
                i += 2;
            continue;
        }
        if (c == '"') {
            if (i > 0 && s[i - 1] == 'R') {  // raw string: R"delim( ... )delim"
                const auto open = s.find('(', i);
                const std::string close = ")" + s.substr(i + 1, open - i - 1) + "\"";
                const auto end = s.find(close, open);
                std::string text = s.substr(open + 1, end - open - 1);
                found.push_back({path.string(), line, text});
                for (char t : text) line += t == '\n';
                i = end + close.size() - 1;
                joining = false;
                continue;
            }
            std::string text;
            std::size_t j = i + 1;
            for (; j < s.size() && s[j] != '"'; ++j) {
                if (s[j] == '\\' && j + 1 < s.size()) {
                    text += s[++j] == 'n' ? ' ' : s[j];
                    continue;
                }
                text += s[j];
            }
            if (joining && !found.empty())
                found.back().text += text;
            else
                found.push_back({path.string(), line, text});
            joining = true;
            i = j;
            continue;
        }
        if (c != ' ' && c != '\t' && c != '\r') joining = false;
    }
    return found;
}

std::vector<Literal> programTexts() {
    std::vector<Literal> all;
    for (const char* folder : {"Sources", "ProbeApp"}) {
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(std::filesystem::path(KESTRAVA_SOURCE_ROOT) / folder)) {
            const auto ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".hpp") continue;
            auto texts = literals(entry.path());
            all.insert(all.end(), texts.begin(), texts.end());
        }
    }
    return all;
}

// Texts about another machine or about the platforms there are editions for.
const std::set<std::string> aboutOtherMachines{
    "Kestrava Probe para Windows, Linux, Mac e Android, e a versão de cada Probe da rede",
    // The edition for another computer running the macOS probe.
    "Mac",
    "Kestrava Probe na barra de menus de outro Mac (macOS 26 ou mais novo).",
    "Para Mac (barra de menus)…",
    "Linux (Raspberry Pi, mini PC): salve o pacote para Linux, copie para o aparelho e rode sudo sh instalar.sh; o "
    "Probe abre sozinho ao ligar. Mac: Kestrava Probe para Mac, na barra de menus. Prefira o aparelho no cabo.",
    "Salvar o Kestrava Probe para copiar no PC, no aparelho com Linux, em outro Mac ou no celular Android",
    // The load screen's update help for a probe running on a Mac.
    "No Mac: saia do Kestrava Probe pela barra de menus e instale a versão nova em Aplicativos.",
    // The systems the third-party speed-test server runs on.
    "O alvo é outra máquina da rede rodando o OpenSpeedTest-Server (gratuito, para Windows, macOS, Linux, Android, "
    "iOS e Docker). Ele responde na porta 3000.",
};

TEST(UserTexts, NoTextCallsThisComputerAMac) {
    const std::regex mac(R"((^|[^A-Za-z])(Mac|Macs|macOS|MacOS|OS X)([^A-Za-z]|$))");
    const auto texts = programTexts();
    ASSERT_GT(texts.size(), 500u) << "the scan found too few texts to be reading the sources";
    for (const Literal& literal : texts) {
        if (!std::regex_search(literal.text, mac)) continue;
        if (aboutOtherMachines.count(literal.text)) continue;
        ADD_FAILURE() << literal.file << ":" << literal.line << ": \"" << literal.text << "\"";
    }
}

// The scanner itself: joined pieces, comments, raw strings and escapes.
TEST(UserTexts, TheScannerReadsWhatTheCompilerReads) {
    const auto file = std::filesystem::temp_directory_path() / "kestrava-text-scan.cpp";
    std::ofstream(file) << "#include \"Mac.hpp\"\n"
                           "// este Mac\n"
                           "/* \"outro Mac\" */\n"
                           "auto a = \"Este \"\n"
                           "         \"Mac vira\";\n"
                           "auto b = R\"(o macOS)\";\n"
                           "auto c = '\"'; auto d = \"MAC \\\"x\\\"\";\n"
                           "int e = 1'000; auto f = \"Macintosh\";\n";
    const auto found = literals(file);
    std::filesystem::remove(file);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].text, "Este Mac vira");
    EXPECT_EQ(found[0].line, 4);
    EXPECT_EQ(found[1].text, "o macOS");
    EXPECT_EQ(found[2].text, "MAC \"x\"");
    EXPECT_EQ(found[3].text, "Macintosh");
    const std::regex mac(R"((^|[^A-Za-z])(Mac|Macs|macOS|MacOS|OS X)([^A-Za-z]|$))");
    EXPECT_TRUE(std::regex_search(found[0].text, mac));
    EXPECT_TRUE(std::regex_search(found[1].text, mac));
    EXPECT_FALSE(std::regex_search(found[2].text, mac));
    EXPECT_FALSE(std::regex_search(found[3].text, mac));
}

}  // namespace
