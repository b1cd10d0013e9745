#include <cstddef>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "SpeedTest/Results/SpeedHistoryCSV.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"
#include "Support/Check.hpp"
#include "Support/DecodeJSON.hpp"
#include "Support/FuzzTarget.hpp"

using namespace kestrava;

namespace {

using Row = std::vector<std::string>;

// The file as a spreadsheet reads it: ";" between cells, CR LF between rows,
// quoted cells with doubled inner quotes. Checks the quoting as it goes.
std::vector<Row> read(std::string_view text) {
    std::vector<Row> rows;
    Row row;
    std::string cell;
    bool quoted = false, wasQuoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                cell += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        if (c == '"') {
            FUZZ_CHECK(cell.empty() && !wasQuoted);  // quotes open a cell or nothing
            quoted = wasQuoted = true;
        } else if (c == ';') {
            row.push_back(std::move(cell));
            cell.clear();
            wasQuoted = false;
        } else if (c == '\r') {
            FUZZ_CHECK(i + 1 < text.size() && text[i + 1] == '\n');  // a bare CR only inside quotes
            row.push_back(std::move(cell));
            cell.clear();
            wasQuoted = false;
            rows.push_back(std::move(row));
            row.clear();
            ++i;
        } else {
            FUZZ_CHECK(c != '\n' && !wasQuoted);
            cell += c;
        }
    }
    FUZZ_CHECK(!quoted);
    FUZZ_CHECK(cell.empty() && row.empty());  // the last row ends with CR LF too
    return rows;
}

// A spreadsheet would run a cell starting with a formula sign; a negative
// number is the one cell that may start with "-".
void checkCell(const std::string& cell) {
    if (cell.empty()) return;
    const char first = cell.front();
    FUZZ_CHECK(first != '=' && first != '+' && first != '@' && first != '\t' && first != '\r');
    if (first == '-') FUZZ_CHECK(cell.find_first_not_of("0123456789,", 1) == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto decoded = decodedJSON<std::vector<SpeedTestResult>>(data, size);
    if (!decoded) return 0;
    const std::vector<SpeedTestResult>& results = *decoded;
    const std::string file = SpeedHistoryCSV::make(results);
    FUZZ_CHECK(file.starts_with("\xEF\xBB\xBF"));
    const auto rows = read(std::string_view(file).substr(3));
    FUZZ_CHECK(rows.size() == results.size() + 1);
    FUZZ_CHECK(rows.front() == SpeedHistoryCSV::header());
    for (std::size_t r = 1; r < rows.size(); ++r) {
        FUZZ_CHECK(rows[r].size() == SpeedHistoryCSV::header().size());
        for (const auto& cell : rows[r]) checkCell(cell);
    }
    return 0;
}
