#pragma once
// A small office network inside two namespaces of the test's own:
//   main: en77 192.168.77.2/24 (a veth, MAC 02:77:00:00:00:02) whose peer p77
//         192.168.77.1 (MAC 02:77:00:00:00:01) lives in the second namespace,
//         default route via the peer; br7 a bridge with 10.7.0.1/24 and no
//         ports; dm0 a dummy (a veth on kernels without that driver) with
//         only the link-local 169.254.7.7/16; tun7 a
//         tun device; IPv6 off, so nothing talks unless the test does;
//         /etc/netns/<main>/resolv.conf names 192.168.77.53 (what `ip netns
//         exec` would show as /etc/resolv.conf; resolvBind() binds it so).
// Both namespaces and the /etc/netns folder go away with the object.
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Net/NetnsSandbox.hpp"
#include "Support/NetworkNamespace.hpp"

namespace kestrava::testing {

class NamespaceScene {
public:
    NamespaceScene() : resolvFolder_("/etc/netns/" + main.name()) { ok_ = build(); }
    ~NamespaceScene() {
        std::error_code ec;
        std::filesystem::remove_all(resolvFolder_, ec);
        std::filesystem::remove(resolvFolder_.parent_path(), ec);  // only when empty
    }
    NamespaceScene(const NamespaceScene&) = delete;
    NamespaceScene& operator=(const NamespaceScene&) = delete;

    // Empty when the scene stands, else what failed.
    const std::string& failure() const { return failure_; }
    bool ok() const { return ok_; }

    std::vector<std::pair<std::string, std::string>> resolvBind() const {
        return {{(resolvFolder_ / "resolv.conf").string(), "/etc/resolv.conf"}};
    }

    NetnsSandbox main;
    NetnsSandbox peer;

private:
    bool step(bool done, const char* what) {
        if (!done && failure_.empty()) failure_ = what;
        return done;
    }

    // A dummy device; kernels without the dummy driver get a veth whose other
    // end waits, up and without address, in the peer namespace.
    bool addDummy() {
        if (main.ip({"link", "add", "dm0", "type", "dummy"})) return true;
        return main.ip({"link", "add", "dm0", "type", "veth", "peer", "name", "dm0p", "netns", peer.name()}) &&
               peer.ip({"link", "set", "dm0p", "multicast", "off", "up"});
    }

    // IPv6 off in both namespaces (its neighbour discovery would talk on every link).
    void quiet() {
        for (auto* ns : {&main, &peer})
            ns->inThread([] {
                for (const char* path :
                     {"/proc/sys/net/ipv6/conf/default/disable_ipv6", "/proc/sys/net/ipv6/conf/all/disable_ipv6"})
                    std::ofstream(path) << "1";
            });
    }

    bool build() {
        if (!step(main.ok() && peer.ok(), "ip netns add")) return false;
        quiet();
        const std::string p = peer.name();
        bool all = step(main.ip({"link", "add", "en77", "address", "02:77:00:00:00:02", "type", "veth", "peer", "name",
                                 "p77", "address", "02:77:00:00:00:01", "netns", p}),
                        "veth pair") &&
                   step(main.ip({"addr", "add", "192.168.77.2/24", "dev", "en77"}), "veth address") &&
                   step(peer.ip({"addr", "add", "192.168.77.1/24", "dev", "p77"}), "peer address") &&
                   step(main.ip({"link", "add", "br7", "type", "bridge", "mcast_snooping", "0"}), "bridge") &&
                   step(main.ip({"addr", "add", "10.7.0.1/24", "dev", "br7"}), "bridge address") &&
                   step(addDummy(), "dummy") &&
                   step(main.ip({"addr", "add", "169.254.7.7/16", "dev", "dm0"}), "link-local address") &&
                   step(main.ip({"tuntap", "add", "tun7", "mode", "tun"}), "tun");
        // No multicast reports either: the counters move only with the test's own traffic.
        for (const char* d : {"en77", "br7", "dm0", "tun7"})
            all = all && step(main.ip({"link", "set", d, "multicast", "off", "up"}), "link up");
        all = all && step(peer.ip({"link", "set", "p77", "multicast", "off", "up"}), "peer up") &&
              step(testnet::cameUp(main.name(), "en77") && testnet::cameUp(p, "p77"), "veth carrier") &&
              step(main.ip({"route", "add", "default", "via", "192.168.77.1", "dev", "en77"}), "default route");
        if (!all) return false;
        quiet();  // for the devices moved in after the first time
        std::error_code ec;
        std::filesystem::create_directories(resolvFolder_, ec);
        std::ofstream(resolvFolder_ / "resolv.conf") << "# this namespace's own\nnameserver 192.168.77.53\n";
        return step(std::filesystem::exists(resolvFolder_ / "resolv.conf"), "resolv.conf under /etc/netns");
    }

    std::filesystem::path resolvFolder_;
    std::string failure_;
    bool ok_ = false;
};

}  // namespace kestrava::testing

#define KESTRAVA_REQUIRE_SCENE(scene)                                                     \
    do {                                                                                  \
        KESTRAVA_REQUIRE_NETNS();                                                         \
        ASSERT_TRUE((scene).ok()) << "the namespace scene failed: " << (scene).failure(); \
    } while (false)
