#pragma once
#include <QWidget>

#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"

class QBoxLayout;

namespace kestrava {

// What went well and the points of attention side by side (stacked when
// narrow), then the notes in a shaded box.
class LoadFindingsSection : public QWidget {
    Q_OBJECT
public:
    explicit LoadFindingsSection(const LoadAnalysis& analysis, QWidget* parent = nullptr);

    bool sideBySide() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* column(const QString& title, const std::vector<LoadAnalysis::Finding>& findings, const QString& empty);

    QBoxLayout* columns_ = nullptr;
    QWidget* good_ = nullptr;
    QWidget* problems_ = nullptr;
};

}  // namespace kestrava
