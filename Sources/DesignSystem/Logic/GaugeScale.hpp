#pragma once
#include <optional>
#include <string>
#include <vector>

namespace kestrava {

// The speed gauge's non-linear scale: every interval between two neighbouring
// stops takes an equal share of the ring.
struct GaugeScale {
    GaugeScale() = delete;

    static constexpr double startAngle = 140;  // degrees, clockwise from pointing right
    static constexpr double sweep = 260;

    static const std::vector<double>& defaultStops();
    static std::vector<double> stops(std::optional<double> linkMbps);

    // 0…1 for values inside the scale; below a first stop above 0 it can be negative.
    static double fraction(const std::vector<double>& stops, double mbps) noexcept;

    // "250", "1G", "2,5G", "10G".
    static std::string labelText(double stop);
    // Degrees of the label of stop `index` among `count` stops.
    static double labelAngle(std::size_t index, std::size_t count) noexcept;
    // The arc has reached the stop: its label is drawn in the primary colour.
    static bool labelReached(std::size_t index, std::size_t count, double fraction, double mbps) noexcept;
    // End angle of the drawn value arc, with its visible minimum dot.
    static double arcEndAngle(double fraction) noexcept;
    static double drawnFraction(double fraction) noexcept;
};

// Sizes of a dial in a w × h space; every length scales with the diameter.
struct GaugeLayout {
    double diameter = 0;
    double lineWidth = 0;
    double arcRadius = 0;
    double labelRadius = 0;
    double labelFont = 0;
    double numberFont = 0;
    double titleFont = 0;
    double unitFont = 0;
    double captionFont = 0;
    double captionTopPadding = 0;
    double stackSpacing = 0;
    double stackOffset = 0;
    // A dial too small for the title inside its ring: the title goes under
    // the ring's opening, the unit is smaller and there is no caption.
    bool compact = false;
    static constexpr double compactBelow = 160;

    static GaugeLayout forSize(double width, double height) noexcept;
    static GaugeLayout forDiameter(double d) noexcept;
    static constexpr double aspectRatio = 1.05;
};

}  // namespace kestrava

namespace kestrava {

// What a speed gauge shows for one value, without drawing it.
struct SpeedGaugeFace {
    struct Label {
        std::string text;
        double angle = 0;  // degrees
        bool reached = false;
    };

    double fraction = 0;
    double arcEndAngle = 0;
    std::string value;
    std::string unit;
    std::string accessibilityLabel;  // "<title>: <speed>"
    std::vector<Label> labels;

    static SpeedGaugeFace compute(double mbps, const std::vector<double>& stops, const std::string& title);
};

}  // namespace kestrava
