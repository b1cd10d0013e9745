#include "DesignSystem/Typography.hpp"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QtGlobal>
#include <cmath>
#include <mutex>

namespace kestrava {
namespace {

struct Loaded {
    QString text;
    QString symbol;
};

const Loaded& loaded() {
    static const Loaded fonts = [] {
        Loaded l;
        for (const char* file : {"Inter-Regular.otf", "Inter-Medium.otf", "Inter-SemiBold.otf", "Inter-Bold.otf"}) {
            QString path = QString::fromUtf8(Typography::interFolder) + "/" + file;
            int id = QFile::exists(path) ? QFontDatabase::addApplicationFont(path) : -1;
            if (id >= 0 && l.text.isEmpty()) {
                auto families = QFontDatabase::applicationFontFamilies(id);
                if (!families.isEmpty()) l.text = families.first();
            }
        }
        if (l.text.isEmpty())
            qWarning("Fonte Inter não encontrada em %s; usando a fonte padrão.", Typography::interFolder);
        int id = QFile::exists(Typography::symbolFontPath)
                     ? QFontDatabase::addApplicationFont(QString::fromUtf8(Typography::symbolFontPath))
                     : -1;
        if (id >= 0) {
            auto families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) l.symbol = families.first();
        }
        if (l.symbol.isEmpty())
            qWarning("Fonte de símbolos não encontrada em %s; os símbolos aparecem como marcadores.",
                     Typography::symbolFontPath);
        return l;
    }();
    return fonts;
}

}  // namespace

bool Typography::ensureLoaded() { return textFontLoaded() && symbolFontLoaded(); }
bool Typography::textFontLoaded() { return !loaded().text.isEmpty(); }
bool Typography::symbolFontLoaded() { return !loaded().symbol.isEmpty(); }
QString Typography::textFamily() { return loaded().text; }
QString Typography::symbolFamily() { return loaded().symbol; }

void Typography::applyToApplication() {
    if (textFontLoaded()) QGuiApplication::setFont(font(TextStyle::body));
}

double Typography::pointSize(TextStyle style) noexcept {
    switch (style) {
    case TextStyle::largeTitle: return 26;
    case TextStyle::title: return 22;
    case TextStyle::title2: return 17;
    case TextStyle::title3: return 15;
    case TextStyle::headline: return 13;
    case TextStyle::body: return 13;
    case TextStyle::callout: return 12;
    case TextStyle::subheadline: return 11;
    case TextStyle::footnote: return 10;
    case TextStyle::caption: return 10;
    case TextStyle::caption2: return 10;
    }
    return 13;
}

QFont::Weight Typography::defaultWeight(TextStyle style) noexcept {
    return style == TextStyle::headline ? QFont::Bold : QFont::Normal;
}

QFont Typography::font(TextStyle style) { return system(pointSize(style), defaultWeight(style)); }
QFont Typography::font(TextStyle style, QFont::Weight weight) { return system(pointSize(style), weight); }

QFont Typography::system(double size, QFont::Weight weight) {
    QFont f;
    if (textFontLoaded()) f.setFamily(textFamily());
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    f.setWeight(weight);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QFont Typography::symbol(double size) {
    QFont f;
    if (symbolFontLoaded()) f.setFamily(symbolFamily());
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    return f;
}

}  // namespace kestrava
