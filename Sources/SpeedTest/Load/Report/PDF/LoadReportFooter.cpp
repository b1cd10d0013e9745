#include "SpeedTest/Load/Report/PDF/LoadReportFooter.hpp"

#include "SpeedTest/Load/Report/PDF/LoadReportPage.hpp"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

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
        // The footer document and its bytes stay until the write: qpdf copies
        // foreign streams lazily.
        QByteArray footerBytes;
        QPDF footer;
        footer.setSuppressWarnings(true);
        QPDF source;
        source.setSuppressWarnings(true);
        source.processMemoryFile("report", pdf.constData(), static_cast<size_t>(pdf.size()));
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source).getAllPages();
        if (!pages.empty()) {
            std::vector<PageBox> boxes;
            for (auto& page : pages) {
                const QPDFObjectHandle::Rectangle r = page.getMediaBox().getArrayAsRectangle();
                boxes.push_back({r.urx - r.llx, r.ury - r.lly});
            }
            footerBytes = paintFooters(boxes, identity);
            footer.processMemoryFile("footer", footerBytes.constData(), static_cast<size_t>(footerBytes.size()));
            std::vector<QPDFPageObjectHelper> footerPages = QPDFPageDocumentHelper(footer).getAllPages();
            if (footerPages.size() != pages.size()) return LoadReportError{LoadReportError::invalidPDF};
            for (size_t i = 0; i < pages.size(); ++i) {
                QPDFObjectHandle form = source.copyForeignObject(footerPages[i].getFormXObjectForPage());
                QPDFObjectHandle resources = pages[i].getAttribute("/Resources", true);
                if (!resources.isDictionary()) {
                    resources = QPDFObjectHandle::newDictionary();
                    pages[i].getObjectHandle().replaceKey("/Resources", resources);
                }
                int suffix = 1;
                const std::string name = resources.getUniqueResourceName("/Fx", suffix);
                const std::string content =
                    pages[i].placeFormXObject(form, name, pages[i].getMediaBox().getArrayAsRectangle());
                if (content.empty()) continue;
                resources.mergeResources(QPDFObjectHandle::parse("<< /XObject << >> >>"));
                resources.getKey("/XObject").replaceKey(name, form);
                // The page's own drawing is wrapped so its graphics state cannot shift the footer.
                pages[i].addPageContents(source.newStream("q\n"), true);
                pages[i].addPageContents(source.newStream("\nQ\n" + content), false);
            }
        }
        QPDFObjectHandle info = source.makeIndirectObject(QPDFObjectHandle::newDictionary());
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title));
        info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(identity.name));
        info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString("Kestrava"));
        source.getTrailer().replaceKey("/Info", info);
        QPDFWriter writer(source);
        writer.setOutputMemory();
        writer.setStaticID(false);
        writer.write();
        auto buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                          static_cast<qsizetype>(buffer->getSize()));
    } catch (const std::exception&) {
        return LoadReportError{LoadReportError::invalidPDF};
    }
}

}  // namespace kestrava
