#pragma once
#include <QWidget>

#include "DesignSystem/DisclosureToggle.hpp"

#include "SpeedTest/Load/LoadRun/Path/LoadPath.hpp"

namespace kestrava {

// "Caminho da carga": the verdict, the sentences, the chart, the step table
// in an open group, and the footnotes on the reference.
class LoadPathSection : public QWidget {
    Q_OBJECT
public:
    explicit LoadPathSection(const LoadPath& path, QWidget* parent = nullptr);

    // The headline's hue; it is drawn as text readable on the palette.
    RgbColor headlineColor() const { return headlineColor_; }
    bool showsTable() const;
    DisclosureToggle* toggle() const { return toggle_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    RgbColor headlineColor_;
    DisclosureToggle* toggle_ = nullptr;
    QWidget* table_ = nullptr;
};

}  // namespace kestrava
