#include "SpeedTest/Load/Report/PDF/LoadReportFooter.hpp"

#include "SpeedTest/Load/Report/PDF/LoadReportOverlay.hpp"
#include "SpeedTest/Load/Report/PDF/LoadReportPage.hpp"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <exception>
#include <vector>

namespace kestrava {

namespace {

struct PageBox {
    double width;
    double height;
};

// One footer-only page per source page, painted in points (72 dpi).
QByteArray paintFooters(const std::vector<PageBox>& boxes, const LoadReportIdentity& identity) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    auto layoutFor = [](const PageBox& box) {
        return QPageLayout(QPageSize(QSizeF(box.width, box.height), QPageSize::Point), QPageLayout::Portrait,
                           QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    };
    writer.setPageLayout(layoutFor(boxes.front()));
    QPainter painter(&writer);
    QFont font("Inter");
    font.setPointSizeF(LoadReportPage::footerPointSize);
    // Inter's contextual forms of "+" and "-" between digits lose their text in the PDF.
    font.setStyleStrategy(QFont::PreferNoShaping);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(0.54F, 0.60F, 0.66F));
    const QFontMetricsF metrics(font, &writer);
    const QString left = QString::fromStdString(LoadReportFooter::leftText(identity));
    const auto count = static_cast<int>(boxes.size());
    for (int i = 0; i < count; ++i) {
        const PageBox& box = boxes[static_cast<size_t>(i)];
        if (i > 0) {
            writer.setPageLayout(layoutFor(box));
            writer.newPage();
        }
        const double baseline = box.height - LoadReportPage::footerBaseline;
        painter.drawText(QPointF(LoadReportPage::footerInset, baseline), left);
        const QString right = QStringLiteral("Página %1 de %2").arg(i + 1).arg(count);
        const double w = metrics.horizontalAdvance(right);
        painter.drawText(QPointF(box.width - LoadReportPage::footerInset - w, baseline), right);
    }
    painter.end();
    return bytes;
}

}  // namespace

std::string LoadReportFooter::leftText(const LoadReportIdentity& identity) {
    return identity.name + " · " + identity.site + " · " + identity.whatsapp;
}

std::variant<QByteArray, LoadReportError> LoadReportFooter::stamp(const QByteArray& pdf,
                                                                  const LoadReportIdentity& identity,
                                                                  const std::string& title) {
    try {
        const std::string_view source(pdf.constData(), static_cast<size_t>(pdf.size()));
        std::vector<PageBox> boxes;
        for (const auto& [width, height] : LoadReportOverlay::pageSizes(source)) boxes.push_back({width, height});
        const QByteArray footer = boxes.empty() ? QByteArray() : paintFooters(boxes, identity);
        const std::string stamped =
            LoadReportOverlay::stamp(source, std::string_view(footer.constData(), static_cast<size_t>(footer.size())),
                                     {title, identity.name, "Kestrava"});
        return QByteArray(stamped.data(), static_cast<qsizetype>(stamped.size()));
    } catch (const std::exception&) {
        return LoadReportError{LoadReportError::invalidPDF};
    }
}

}  // namespace kestrava
