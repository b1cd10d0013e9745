#pragma once
#include "LanCore/Formatting/Quality.hpp"

#include <QString>
#include <QWidget>
#include <optional>

namespace kestrava {

// A capsule with a grade's symbol and a text (the grade's name by default).
class QualityBadge : public QWidget {
    Q_OBJECT
public:
    explicit QualityBadge(Quality quality, std::optional<QString> text = std::nullopt, QWidget* parent = nullptr);

    Quality quality() const { return quality_; }
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Quality quality_;
    std::optional<QString> text_;
};

}  // namespace kestrava
