#pragma once
#include <QPushButton>
#include <optional>
#include <string>

namespace kestrava {

class QualityBadge;

// One device of the network in the other-target popover: its symbol, its
// name, its address in the secondary colour, its detail in the tertiary one,
// and on the right the badge of an open OpenSpeedTest port. The whole row is
// the button. Names and details are cut only where the row has no room left.
class DeviceRowButton : public QPushButton {
    Q_OBJECT
public:
    struct Content {
        std::string symbol;
        bool tinted = false;
        QString name;
        QString address;
        std::optional<QString> detail;
        std::optional<QString> badge;
    };
    explicit DeviceRowButton(Content content, QWidget* parent = nullptr);

    const Content& content() const { return content_; }
    QualityBadge* badge() const { return badge_; }
    // The texts as drawn at the current width (after any cut), for tests and the tooltip.
    QString shownName() const;
    std::optional<QString> shownDetail() const;
    QColor symbolColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    struct Geometry {
        QRect symbol, name, address, detail;
        QString name_, detail_;
    };
    Geometry lay() const;

    Content content_;
    QualityBadge* badge_ = nullptr;
};

}  // namespace kestrava
