#include "ViewTestSupport.hpp"

#include "DesignSystem/TextLabel.hpp"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace kestrava::test {

QImage render(QWidget& widget, const QString& name, Appearance appearance, int width) {
    Theme::apply(widget, appearance);
    widget.setAutoFillBackground(true);
    widget.ensurePolished();
    // Polishing changes sizes after the layouts cached them: drop every cache
    // and settle the posted layout requests before measuring.
    for (QWidget* child : widget.findChildren<QWidget*>()) {
        child->ensurePolished();
        if (child->layout()) child->layout()->invalidate();
        child->updateGeometry();
    }
    if (widget.layout()) widget.layout()->invalidate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (widget.layout()) widget.layout()->activate();
    QSize size = widget.sizeHint().expandedTo(widget.minimumSizeHint());
    size = size.boundedTo(widget.maximumSize());
    if (width > 0) size.setWidth(width);
    if (widget.hasHeightForWidth()) size.setHeight(std::max(size.height(), widget.heightForWidth(size.width())));
    if (widget.layout() && widget.layout()->hasHeightForWidth())
        size.setHeight(std::max(size.height(), widget.layout()->totalHeightForWidth(size.width())));
    widget.resize(size);
    // Polishing posts layout requests; settle them before the picture.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (widget.layout()) widget.layout()->activate();
    }
    QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    saveScreenshot(image, QStringLiteral("ProbeMenuBar"), name, appearance);
    return image;
}

std::unique_ptr<QWidget> panelHost(QWidget* component) {
    auto host = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(14, 14, 14, 14);
    component->setParent(host.get());
    layout->addWidget(component);
    return host;
}

QImage renderInPanel(QWidget* component, const QString& name, Appearance appearance) {
    auto host = panelHost(component);
    return render(*host, name, appearance, 380);
}

bool showsText(const QWidget& root, const QString& text) {
    for (const QWidget* w : root.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&root)) continue;
        if (auto* t = qobject_cast<const TextLabel*>(w); t && t->text() == text) return true;
        if (auto* l = qobject_cast<const QLabel*>(w); l && l->text() == text) return true;
        if (auto* b = qobject_cast<const QAbstractButton*>(w); b && b->text() == text) return true;
    }
    return false;
}

std::chrono::system_clock::time_point sampleNow() {
    return std::chrono::system_clock::time_point{} + std::chrono::seconds(1'767'225'600);  // 2026-01-01 00:00 UTC
}

ProbeLiveTest liveTest(ProbeTestKind kind, ProbeLiveTest::Stage stage) {
    ProbeLiveTest live;
    live.kind = kind;
    live.peer = IPv4Address(192, 168, 1, 20);
    live.client = "Kestrava 3.2 · MacBook de Ana";
    if (kind == ProbeTestKind::tcpDownload || kind == ProbeTestKind::tcpUpload || kind == ProbeTestKind::tcpBidir)
        live.streams = 4;
    live.duration = 10;
    live.stage = stage;
    live.elapsed = 7.5;
    live.startedAt = sampleNow() - std::chrono::seconds(8);
    live.rxMbps = 312.4;
    live.txMbps = 941.7;
    if (kind == ProbeTestKind::udpUpload || kind == ProbeTestKind::udpDownload) {
        live.packets = 12'480;
        live.rateMbps = 100;
        live.rxMbps = 99.2;
        live.txMbps = 100.1;
    } else {
        live.cpu = 23.6;
    }
    return live;
}

ProbeLiveLoad liveLoad(ProbeLiveLoad::Stage stage) {
    ProbeLiveLoad load;
    load.peer = IPv4Address(192, 168, 1, 31);
    load.client = "Kestrava 3.2 · Mac mini";
    load.stage = stage;
    load.startedAt = sampleNow() - std::chrono::seconds(65);
    load.elapsed = 65;
    load.maxSeconds = 120;
    load.maxConnections = 4096;
    load.active = 1234;
    load.peakActive = 2048;
    load.accepted = 12'480;
    load.rejected = 40;
    load.closedByClient = 12'100;
    load.dropped = 3;
    load.requests = 980'000;
    load.rxMbps = 12;
    load.txMbps = 94.3;
    load.cpu = 35.2;
    load.memoryMB = 120.4;
    return load;
}

ProbeTestRecord record(ProbeTestKind kind, std::string peer, std::chrono::seconds ago) {
    ProbeTestRecord r;
    r.kind = kind;
    r.peer = std::move(peer);
    r.client = "Kestrava 3.2";
    r.date = sampleNow() - ago;
    r.seconds = 10;
    r.rxBytes = 390'000'000;
    r.txBytes = 1'170'000'000;
    r.rxMbps = 312.4;
    r.txMbps = 936.0;
    if (kind == ProbeTestKind::tcpDownload || kind == ProbeTestKind::tcpUpload || kind == ProbeTestKind::tcpBidir) {
        r.streams = 4;
        r.retransmitPackets = 12;
        r.rttAvgMs = 1.4;
    }
    r.cpuAvg = 18.4;
    r.cpuMax = 31;
    return r;
}

ProbeHostInfo::Interface wiredInterface() {
    ProbeHostInfo::Interface i;
    i.bsdName = "enp3s0";
    i.displayName = "Ethernet";
    i.ip = IPv4Address(192, 168, 1, 10);
    i.prefix = 24;
    i.linkMbps = 1000;
    i.kind = ProbeHostInfo::Interface::Kind::ethernet;
    i.up = true;
    i.detailedKind = NetInterface::Kind::ethernet;
    i.isPrimary = true;
    return i;
}

ProbeHostInfo::Interface wifiInterface() {
    ProbeHostInfo::Interface i;
    i.bsdName = "wlp2s0";
    i.displayName = "Wi-Fi";
    i.ip = IPv4Address(10, 0, 0, 57);
    i.prefix = 24;
    i.linkMbps = 0;
    i.kind = ProbeHostInfo::Interface::Kind::wifi;
    i.up = false;
    i.detailedKind = NetInterface::Kind::wifi;
    i.isPrimary = false;
    return i;
}

}  // namespace kestrava::test
