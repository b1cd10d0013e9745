#pragma once
#include <QString>
#include <string>
#include <utility>

#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

class QVBoxLayout;
class QWidget;

namespace kestrava::detail {

// The texts and labels the result cards share.
struct ResultText {
    ResultText() = delete;

    static QString q(const std::string& text) { return QString::fromStdString(text); }
    // At most `limit` characters, cut with "…".
    static std::string shortened(const std::string& text, int limit = 60);
    // A plain-text label in a style and tone; wrapping over as many lines as
    // it needs unless `wraps` is false.
    static TextLabel* label(const QString& text, TextStyle style, TextLabel::Tone tone, bool wraps, QWidget* parent);
    // "Probe" and "computador", or "destino" and "origem" in a probe-to-probe test.
    static std::string sender(const SpeedTestResult& r, SpeedDirection d);
    static std::string receiver(const SpeedTestResult& r, SpeedDirection d);
    static QColor metricColor(SpeedDirection d);
    static std::string directionSymbol(SpeedDirection d);
    // A box with a vertical layout without margins.
    static std::pair<QWidget*, QVBoxLayout*> stack(QWidget* parent, int spacing);
    // The direction's symbol and a text, both in the direction's colour.
    static QWidget* directionLabel(const QString& text, SpeedDirection d, const QFont& font, QWidget* parent);
};

}  // namespace kestrava::detail
