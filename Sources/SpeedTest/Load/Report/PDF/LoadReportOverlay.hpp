#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrava {

// libqpdf's part of the footer pass, kept apart from Qt. Throws std::exception
// on bytes that are no PDF.
struct LoadReportOverlay {
    struct Info {
        std::string title;
        std::string author;
        std::string creator;
    };
    // Width and height of each page's media box, in points.
    static std::vector<std::pair<double, double>> pageSizes(std::string_view pdf);
    // `pdf` with page i of `overlay` drawn over its page i, and `info` as its Info fields.
    static std::string stamp(std::string_view pdf, std::string_view overlay, const Info& info);
};

}  // namespace kestrava
