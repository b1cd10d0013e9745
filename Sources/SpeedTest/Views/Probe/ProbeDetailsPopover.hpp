#pragma once
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "SpeedTest/Results/ProbeInfo.hpp"

class QLabel;

namespace kestrava {

class TextLabel;

// The facts about one probe: its name and system symbol, then title and value
// rows whose text can be selected and copied. Every value is plain text.
class ProbeDetailsPopover : public QWidget {
    Q_OBJECT
public:
    using Info = speedresult::ProbeInfo;

    explicit ProbeDetailsPopover(const Info& info, QWidget* parent = nullptr);

    // Title and value of each row shown, in order; a missing fact has no row.
    static std::vector<std::pair<std::string, std::string>> rows(const Info& info);

    const std::vector<QLabel*>& valueLabels() const { return values_; }
    const std::vector<TextLabel*>& keyLabels() const { return keys_; }
    // The titles' colour: quieter than the values, yet readable on the
    // popover's background in either appearance.
    static QColor keyColor(const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<QLabel*> values_;
    std::vector<TextLabel*> keys_;
};

}  // namespace kestrava
