#pragma once
// Stand-ins for the PDF maker and the opener of the report sheet.
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <filesystem>
#include <vector>

#include "SpeedTest/Load/Views/Report/FileOpener.hpp"
#include "SpeedTest/Load/Views/Report/LoadReportServices.hpp"

namespace kestrava::test {

// A small real A4 PDF, so that the tools can read what was saved.
inline QByteArray smallPDF() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setTitle(QStringLiteral("Laudo"));
        writer.setCreator(QStringLiteral("Kestrava"));
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 100), QStringLiteral("Laudo de teste"));
    }
    return buffer.data();
}

struct MakerDouble {
    enum class Mode { pdf, fail, hold };
    Mode mode = Mode::pdf;
    std::vector<LoadReportInfo> infos;
    LoadReportServices::Done held;

    LoadReportServices::Maker maker() {
        return [this](const LoadRunSummary&, const LoadAnalysis&, const LoadReportInfo& info, const LoadReportIdentity&,
                      QObject*, LoadReportServices::Done done) {
            infos.push_back(info);
            switch (mode) {
            case Mode::pdf: done(smallPDF()); break;
            case Mode::fail: done(LoadReportError{LoadReportError::printFailed}); break;
            case Mode::hold: held = std::move(done); break;
            }
        };
    }
};

struct OpenerDouble : FileOpener {
    std::vector<std::filesystem::path> opened;
    void open(const std::filesystem::path& file) override { opened.push_back(file); }
};

}  // namespace kestrava::test
