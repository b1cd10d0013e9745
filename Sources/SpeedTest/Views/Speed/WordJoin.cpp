#include "SpeedTest/Views/Speed/WordJoin.hpp"

namespace kestrava {

QString WordJoin::keepWhole(const QString& text) {
    QString out;
    out.reserve(text.size() + 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == u'-' && i > 0 && i + 1 < text.size() && text[i - 1].isLetter() && text[i + 1].isLetter())
            out += QChar(joiner);
    }
    return out;
}

QString WordJoin::plain(const QString& text) { return QString(text).remove(QChar(joiner)); }

}  // namespace kestrava
