#include "SpeedTest/Load/Views/Summary/LoadExportSaver.hpp"

#include <QPointer>
#include <QWidget>
#include <exception>

#include "DesignSystem/Desktop/SaveDialog.hpp"
#include "SpeedTest/Load/Export/LoadExport.hpp"

namespace kestrava {

void LoadExportSaver::save(SaveDialog& dialog, QWidget* parent, const LoadRunSummary& run, Format format, Done done) {
    const bool csv = format == Format::csv;
    std::string bytes;
    try {
        bytes = csv ? LoadExport::csv(run) : LoadExport::json(run);
    } catch (const std::exception& e) {
        // A record that does not encode (text that is not UTF-8) opens no dialog.
        if (done) done("Não foi possível exportar o resultado: " + std::string(e.what()));
        return;
    }
    const char* extension = csv ? ".csv" : ".json";
    const SaveDialog::Request request{
        csv ? QStringLiteral("Exportar linha do tempo") : QStringLiteral("Exportar resultado"), QString(),
        QString::fromStdString(LoadExport::baseName(run, extension) + extension),
        csv ? QStringLiteral("Texto CSV (*.csv)") : QStringLiteral("JSON (*.json)"),
        csv ? QStringLiteral("csv") : QStringLiteral("json")};
    QPointer<QWidget> guard(parent);
    const bool hadParent = parent != nullptr;
    dialog.ask(parent, request,
               [guard, hadParent, bytes = std::move(bytes),
                done = std::move(done)](std::optional<std::filesystem::path> path) {
                   if (hadParent && !guard) return;
                   std::optional<std::string> error;
                   if (path) error = LoadExport::write(*path, bytes);
                   if (done) done(std::move(error));
               });
}

}  // namespace kestrava
