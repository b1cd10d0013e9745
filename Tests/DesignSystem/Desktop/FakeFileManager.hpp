#pragma once
#include <QDBusAbstractAdaptor>
#include <QObject>
#include <QStringList>

namespace kestrava::test {

// Stands in for a file manager on the session bus: records what it was asked
// to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;

public slots:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

}  // namespace kestrava::test
