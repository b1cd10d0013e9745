#include "DesignSystem/Desktop/QtSaveDialog.hpp"

#include <QFileDialog>
#include <QStandardPaths>

namespace kestrava {

void QtSaveDialog::ask(QWidget* parent, const Request& request, Answer answer) {
    auto* dialog = new QFileDialog(parent, request.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(request.nameFilter);
    dialog->setDefaultSuffix(request.defaultSuffix);
    dialog->setToolTip(request.message);
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->selectFile(request.suggestedName);
    dialog->setWindowModality(Qt::NonModal);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer = std::move(answer)](int code) {
        const QStringList files = dialog->selectedFiles();
        if (code != QDialog::Accepted || files.isEmpty() || files.front().isEmpty()) {
            answer(std::nullopt);
            return;
        }
        answer(std::filesystem::path(files.front().toStdString()));
    });
    // show(), not open(): open() makes any dialog window-modal.
    dialog->show();
}

}  // namespace kestrava
