#include "SpeedTest/Load/Report/PDF/LoadReportOverlay.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <stdexcept>

namespace kestrava {

namespace {

void open(QPDF& pdf, const char* name, std::string_view bytes) {
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile(name, bytes.data(), bytes.size());
}

}  // namespace

std::vector<std::pair<double, double>> LoadReportOverlay::pageSizes(std::string_view pdf) {
    QPDF source;
    open(source, "report", pdf);
    std::vector<std::pair<double, double>> sizes;
    for (auto& page : QPDFPageDocumentHelper(source).getAllPages()) {
        const QPDFObjectHandle::Rectangle r = page.getMediaBox().getArrayAsRectangle();
        sizes.emplace_back(r.urx - r.llx, r.ury - r.lly);
    }
    return sizes;
}

std::string LoadReportOverlay::stamp(std::string_view pdf, std::string_view overlay, const Info& info) {
    // Both documents live until the write: qpdf copies foreign streams lazily.
    QPDF source;
    open(source, "report", pdf);
    QPDF top;
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source).getAllPages();
    if (!pages.empty()) {
        open(top, "footer", overlay);
        std::vector<QPDFPageObjectHelper> topPages = QPDFPageDocumentHelper(top).getAllPages();
        if (topPages.size() != pages.size()) throw std::runtime_error("footer pages");
        for (size_t i = 0; i < pages.size(); ++i) {
            QPDFObjectHandle form = source.copyForeignObject(topPages[i].getFormXObjectForPage());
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
    QPDFObjectHandle fields = source.makeIndirectObject(QPDFObjectHandle::newDictionary());
    fields.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(info.title));
    fields.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(info.author));
    fields.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString(info.creator));
    source.getTrailer().replaceKey("/Info", fields);
    QPDFWriter writer(source);
    writer.setOutputMemory();
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
}

}  // namespace kestrava
