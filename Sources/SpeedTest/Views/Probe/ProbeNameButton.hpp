#pragma once
#include <QPushButton>
#include <QString>

namespace kestrava {

// The chosen probe's name as a flat button that opens its details. Names come
// from the network: the text is plain ("&" is no mnemonic), at most
// `longestName` wide, and whole in the accessible name. While the line has
// room it is as long as its name; on a narrow line it gives way, cut with
// "…", so the line keeps the facts that hold the address.
class ProbeNameButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int longestName = 260;

    // `focusRing`: the design's ring around the whole button, for a button
    // whose style sheet draws none.
    ProbeNameButton(QString name, bool focusRing, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    bool focusRing_;
};

}  // namespace kestrava
