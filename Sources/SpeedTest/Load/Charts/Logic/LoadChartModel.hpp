#pragma once
#include <optional>
#include <string>
#include <vector>

#include "DesignSystem/Logic/RgbColor.hpp"

namespace kestrava {

// One load chart as the painter draws it, in data coordinates.
struct LoadChartModel {
    // A colour that is either fixed or taken from the palette, so dark mode
    // follows the system.
    struct Ink {
        enum class Role { fixed, primary, secondary };
        Role role = Role::fixed;
        RgbColor color;      // the fixed colour, its opacity included
        double opacity = 1;  // applied on top, also to palette roles
        static Ink fixed(RgbColor c, double opacity = 1) { return {Role::fixed, c, opacity}; }
        static Ink secondary(double opacity = 1) { return {Role::secondary, {}, opacity}; }
        static Ink primary(double opacity = 1) { return {Role::primary, {}, opacity}; }
        friend bool operator==(const Ink&, const Ink&) = default;
    };
    struct Point {
        double x = 0;
        double y = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };
    struct Line {
        std::string name;
        Ink ink;
        double width = 1;
        std::vector<double> dashes;  // on/off lengths in points; empty is solid
        bool step = false;           // flat between samples, vertical at the next one
        std::vector<Point> points;   // in x order
    };
    // Filled between `lower` and `upper` (same x values), shaded from the top
    // colour to the bottom one.
    struct Area {
        std::string name;
        Ink top;
        Ink bottom;
        std::vector<Point> lower;
        std::vector<Point> upper;
    };
    struct Dots {
        Ink ink;
        double size = 10;  // area in square points
        std::vector<Point> points;
    };
    struct Bar {
        double x = 0;      // centre
        double width = 1;  // in x units
        double from = 0;
        double to = 0;
        Ink ink;
        double radius = 0;
        std::optional<std::string> annotation;  // above the bar
        bool bold = false;
        bool secondaryText = false;
    };
    struct Rule {
        bool vertical = false;
        double value = 0;
        Ink ink;
        double width = 1;
        std::vector<double> dashes;
        std::optional<std::string> annotation;
        Ink annotationInk;
        bool above = true;
        bool trailing = false;
    };
    struct Tick {
        double value = 0;
        std::string label;
        friend bool operator==(const Tick&, const Tick&) = default;
    };

    double xLower = 0;
    double xUpper = 30;
    double yLower = 0;
    double yUpper = 1;
    std::vector<Tick> xTicks;
    std::vector<Tick> yTicks;
    // The y values' unit ("ms", "Mbps"), written once over the y labels; empty: none.
    std::string yUnit;
    Ink gridInk = Ink::secondary(0.15);
    std::vector<Area> areas;
    std::vector<Line> lines;
    std::vector<Dots> dots;
    std::vector<Bar> bars;
    std::vector<Rule> rules;
    std::optional<std::string> overlay;  // centred text
    // Text: the whole secondary tone, which reads on the card (a faded one does not).
    Ink overlayInk = Ink::secondary();
    bool overlayCheckmark = false;
    std::string accessibleName;
};

}  // namespace kestrava
