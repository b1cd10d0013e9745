#pragma once
// Offscreen renders of the tray views, and real status values to draw them from.
#include "DesignSystem/Theme.hpp"
#include "ProbeServer/Engine/HostInfo/ProbeHostInfo.hpp"
#include "ProbeServer/Status/ProbeLiveLoad.hpp"
#include "ProbeServer/Status/ProbeLiveTest.hpp"
#include "ProbeServer/Status/ProbeTestRecord.hpp"
#include "Support/Qt/OffscreenRender.hpp"

#include <QImage>
#include <QString>
#include <QWidget>
#include <chrono>
#include <memory>

namespace kestrava::test {

// Lays the widget out (its own width, or `width` when given), renders it in
// the appearance's palette and writes
// $KESTRAVA_SCREENSHOTS/ProbeMenuBar/<name>-<light|dark>.png.
QImage render(QWidget& widget, const QString& name, Appearance appearance, int width = 0);
// Puts a component on a panel-wide window background (380 points with the
// panel's 14-point margins) and renders that.
QImage renderInPanel(QWidget* component, const QString& name, Appearance appearance);
// The same window background, kept by the caller so the component outlives the render.
std::unique_ptr<QWidget> panelHost(QWidget* component);
// Whether any pixel inside `rect` is within `tolerance` of `color`.
bool containsColor(const QImage& image, const QRect& rect, const QColor& color, double tolerance = 40);
// Widgets of a tree that are visible and carry this text (TextLabel, QLabel, buttons).
bool showsText(const QWidget& root, const QString& text);

// A fixed wall-clock moment the samples are dated from.
std::chrono::system_clock::time_point sampleNow();
ProbeLiveTest liveTest(ProbeTestKind kind, ProbeLiveTest::Stage stage = ProbeLiveTest::Stage::running);
ProbeLiveLoad liveLoad(ProbeLiveLoad::Stage stage = ProbeLiveLoad::Stage::running);
ProbeTestRecord record(ProbeTestKind kind, std::string peer, std::chrono::seconds agoFromNow);
ProbeHostInfo::Interface wiredInterface();
ProbeHostInfo::Interface wifiInterface();

}  // namespace kestrava::test
