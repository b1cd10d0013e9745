#pragma once
// What the report's HTML tests read out of a document.
#include <regex>
#include <string>
#include <vector>

namespace kestrava::test {

// "n Title" for each numbered heading, in document order.
inline std::vector<std::string> numberedHeadings(const std::string& html) {
    std::vector<std::string> out;
    const std::regex heading("<h2 class=\"num[^\"]*\"><span>([0-9]+)</span>([^<]*)</h2>");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), heading); it != std::sregex_iterator(); ++it) {
        out.push_back((*it)[1].str() + " " + (*it)[2].str());
    }
    return out;
}

}  // namespace kestrava::test
