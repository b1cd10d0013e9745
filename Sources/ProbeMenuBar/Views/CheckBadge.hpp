#pragma once
#include <QString>
#include <QWidget>

namespace kestrava {

class ActivitySpinner;
class SymbolView;
class TextLabel;

// The short verdict of one check: a coloured mark (or a spinner while the
// check runs) and a word.
class CheckBadge : public QWidget {
public:
    enum class State { ok, pending, problem, checking };

    CheckBadge(State state, const QString& text, QWidget* parent = nullptr);

    void set(State state, const QString& text);
    State state() const { return state_; }
    QString text() const;
    SymbolView* mark() const { return mark_; }
    ActivitySpinner* spinner() const { return spinner_; }

    // The mark's symbol; empty for checking.
    static const char* symbolName(State state) noexcept;
    static QColor color(State state);

private:
    State state_;
    SymbolView* mark_;
    ActivitySpinner* spinner_;
    TextLabel* text_;
};

}  // namespace kestrava
