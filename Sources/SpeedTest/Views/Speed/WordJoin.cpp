#include "SpeedTest/Views/Speed/WordJoin.hpp"

#include <QStringList>

#include "LanCore/Formatting/Fmt.hpp"

namespace kestrava {

namespace {

// The units the formatter writes after a figure, and the byte sign the link
// card's own text writes for header sizes ("20 B").
bool isUnit(const QString& word) {
    static const QStringList units = [] {
        QStringList list{QStringLiteral("B")};
        for (const std::string_view unit : Fmt::Unit::all)
            list.push_back(QString::fromUtf8(unit.data(), static_cast<qsizetype>(unit.size())));
        return list;
    }();
    return units.contains(word);
}

// The word that starts at `from`: its letters up to the next non-letter.
QString wordAt(const QString& text, qsizetype from) {
    qsizetype end = from;
    while (end < text.size() && text[end].isLetter()) ++end;
    return text.mid(from, end - from);
}

}  // namespace

QString WordJoin::keepWhole(const QString& text) {
    QString out;
    out.reserve(text.size() + 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const QChar before = i > 0 ? text[i - 1] : QChar();
        const QChar after = i + 1 < text.size() ? text[i + 1] : QChar();
        if (c == u' ' && ((before.isDigit() && isUnit(wordAt(text, i + 1))) ||
                          ((before == u'<' || before == u'>') && after.isDigit()))) {
            out += QChar(noBreakSpace);
            continue;
        }
        out += c;
        if (c == u'-' && before.isLetter() && after.isLetter()) out += QChar(joiner);
    }
    return out;
}

QString WordJoin::plain(const QString& text) {
    return QString(text).remove(QChar(joiner)).replace(QChar(noBreakSpace), QChar(u' '));
}

}  // namespace kestrava
