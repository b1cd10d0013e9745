#pragma once
#include <QLabel>
#include <QStringList>
#include <QWidget>
#include <string>

#include "DesignSystem/TextLabel.hpp"
#include "SpeedTest/Results/Records.hpp"
#include "SpeedTest/Views/Speed/WordJoin.hpp"

namespace kestrava::test {

using testing::R;

// Every text a view shows, in tree order, as written (without the joiners
// that keep hyphenated words whole).
inline QStringList textsOf(const QWidget& view) {
    QStringList out;
    for (const auto* child : view.findChildren<const QWidget*>()) {
        if (const auto* t = qobject_cast<const TextLabel*>(child)) out << WordJoin::plain(t->text());
        if (const auto* l = qobject_cast<const QLabel*>(child)) out << WordJoin::plain(l->text());
    }
    return out;
}
inline bool shows(const QWidget& view, const std::string& text) {
    return textsOf(view).contains(QString::fromStdString(text));
}
template <class T>
int countOf(const QWidget& view) {
    return static_cast<int>(view.findChildren<T*>().size());
}

// A probe test from a wired computer (1 Gbps, MTU 1500) against a wired probe.
inline R probeRecord() {
    R r = testing::fullRecord();
    r.origin.reset();
    r.originInterface.reset();
    r.interface = R::InterfaceInfo("enp3s0", "Ethernet", InterfaceKind::ethernet, IPv4Address(192, 168, 0, 5),
                                   1'000'000'000ull, 1500);
    r.probe->name = "Sala";
    r.probe->os = "Windows 11 Pro 24H2 (26100)";
    r.upload->tcp = R::TCPStats{R::Side::mac, 3, std::nullopt, 81000, std::nullopt, 0.4, 1.8};
    auto second = r.probe->interfaces[0];
    second.name = "eth1";
    second.adapter = "Ethernet 2";
    second.ip = "192.168.15.20";
    second.mac = "11:22:33:44:55:66";
    r.probe->interfaces.push_back(second);
    return r;
}

// An OpenSpeedTest run: no probe description.
inline R openSpeedTestRecord() {
    R r = probeRecord();
    r.probe.reset();
    r.echo.reset();
    r.udpUpload.reset();
    r.udpDownload.reset();
    r.download->tcp.reset();
    r.upload->tcp.reset();
    r.download->probeCPU.reset();
    r.upload->probeCPU.reset();
    r.lan = R::LANInfo{IPv4Address(192, 168, 0, 30), 3000, false, std::string("OpenSpeedTest")};
    return r;
}

}  // namespace kestrava::test
