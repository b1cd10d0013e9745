#include "DesignSystem/Desktop/FileRevealer.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QUrl>

#include "Platform/Desktop/DesktopOpener.hpp"

namespace kestrava {

FileRevealer::FileRevealer(QObject* parent) : QObject(parent) {}

FileRevealer::~FileRevealer() = default;

QString FileRevealer::failureText(const std::filesystem::path& file) {
    return QStringLiteral("Não foi possível abrir a pasta. O arquivo está em: ") +
           QString::fromStdString(file.string());
}

void FileRevealer::reveal(const std::filesystem::path& file, std::function<void(Outcome)> done) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(file, std::move(done));
        return;
    }
    auto message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    const QString uri = QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded);
    message << QStringList{uri} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, file, done = std::move(done)](QDBusPendingCallWatcher* call) mutable {
                call->deleteLater();
                if (!call->isError()) {
                    if (done) done(Outcome::selected);
                    return;
                }
                openFolder(file, std::move(done));
            });
}

void FileRevealer::openFolder(const std::filesystem::path& file, std::function<void(Outcome)> done) {
    std::vector<std::string> command = opener_;
    command.push_back(file.parent_path().string());
    QPointer<FileRevealer> self(this);
    jobs_.run([self, command = std::move(command), done = std::move(done)]() mutable {
        const bool opened = DesktopOpener::run(command).outcome == DesktopOpener::Outcome::opened;
        // Queued to this object: dropped when it is gone by then.
        QMetaObject::invokeMethod(
            self.data(),
            [done = std::move(done), opened] {
                if (done) done(opened ? Outcome::folderOpened : Outcome::failed);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace kestrava
