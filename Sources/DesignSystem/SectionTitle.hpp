#pragma once
#include <QString>
#include <QWidget>
#include <optional>

namespace kestrava {

class TextLabel;

// A heading line inside a page, with an optional detail after it.
class SectionTitle : public QWidget {
    Q_OBJECT
public:
    explicit SectionTitle(const QString& text, std::optional<QString> detail = std::nullopt, QWidget* parent = nullptr);
    TextLabel* textLabel() const { return text_; }
    TextLabel* detailLabel() const { return detail_; }

private:
    TextLabel* text_;
    TextLabel* detail_ = nullptr;
};

}  // namespace kestrava
