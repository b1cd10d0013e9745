#pragma once
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QString>
#include <string_view>
#include <vector>

#include "SpeedTest/Map/PathMap/PathMap.hpp"

namespace kestrava {

// The symbols, colours and lines the path-map views share.
struct PathMapStyle {
    PathMapStyle() = delete;

    static std::string_view symbol(PathMap::NodeKind kind) noexcept;
    static QColor color(PathMap::NodeKind kind, const QPalette& palette);
    static std::string_view symbol(PathMap::Medium medium) noexcept;
    // The quality's colour when the segment has one, else the medium's.
    static QColor color(const PathMap::Segment& segment, const QPalette& palette);
    static double lineWidth(PathMap::Medium medium) noexcept;
    // On and off lengths in points; empty for a solid line.
    static std::vector<double> dashes(const PathMap::Segment& segment);
    static QColor pathMapTint();

    // A title as the strip draws it: a figure kept with its unit and "Wi-Fi"
    // with its hyphen, so that no line ends in "1" or "(Wi-".
    static QString unbroken(const std::string& text);

    // Plain text the mouse and keyboard can select, wrapping at its width,
    // in the window's primary or secondary tone.
    static QLabel* selectable(const QString& text, const QFont& font, bool secondary, QWidget* parent);
};

}  // namespace kestrava
