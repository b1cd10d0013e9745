#include "LanCore/Interfaces/InterfaceInventory.hpp"
#include "Platform/Net/NamespaceScene.hpp"
#include "ProbeServer/Engine/HostInfo/HostInfoProvider.hpp"
#include "Support/TempFolder.hpp"

#include <sys/utsname.h>

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>

namespace kestrava {
namespace {

using nlohmann::json;

TEST(ProbeAgentInANamespace, CarriesTheInventorysInterfacesAndTheSystemsOwnTexts) {
    KESTRAVA_REQUIRE_NETNS();
    std::optional<testing::NamespaceScene> scene;
    scene.emplace();
    ASSERT_TRUE(scene->ok()) << "the namespace scene failed: " << scene->failure();

    testing::TempFolder folder;
    std::ofstream(folder / "os-release")
        << "# a release file of the test's own\n"
           "NAME=\"Kestrava Teste\"\nVERSION_ID=\"9\"\nPRETTY_NAME=\"Kestrava Teste 9 (bancada)\"\n";
    auto binds = scene->resolvBind();
    binds.emplace_back((folder / "os-release").string(), "/etc/os-release");
    auto text = scene->main.inChild(
        [] {
            HostInfoProvider provider("3.1.4");
            json out;
            out["agent"] = json::parse(provider.snapshot().json().text());
            json inventory = json::array();
            for (const auto& r : InterfaceInventory::snapshot()) {
                if (r.ipv4.empty()) continue;
                inventory.push_back({{"name", r.bsdName},
                                     {"ip", r.ipv4[0].address.description()},
                                     {"prefix", r.ipv4[0].prefixLength()},
                                     {"mac", r.macAddress ? r.macAddress->description() : ""}});
            }
            out["inventory"] = inventory;
            return out.dump();
        },
        binds);
    ASSERT_TRUE(text) << "the child could not describe the namespace";
    const auto out = json::parse(*text);
    const auto& agent = out["agent"];

    // The interfaces with an IPv4 address, in inventory order, with the same prefixes and MACs.
    const auto& inventory = out["inventory"];
    ASSERT_EQ(inventory.size(), 3u) << inventory.dump(1);
    ASSERT_EQ(agent["interfaces"].size(), inventory.size()) << agent.dump(1);
    for (std::size_t i = 0; i < inventory.size(); ++i) {
        const auto& got = agent["interfaces"][i];
        const auto& want = inventory[i];
        SCOPED_TRACE(want["name"].get<std::string>());
        EXPECT_EQ(got["name"], want["name"]);
        EXPECT_EQ(got["ip"], want["ip"]);
        EXPECT_EQ(got["prefix"], want["prefix"]);
        EXPECT_EQ(got.value("mac", ""), want["mac"]);
    }
    const auto& en77 = agent["interfaces"][0];
    EXPECT_EQ(en77["name"], "en77");
    EXPECT_EQ(en77["ip"], "192.168.77.2");
    EXPECT_EQ(en77["prefix"], 24);
    EXPECT_EQ(en77["mac"], "02:77:00:00:00:02");
    EXPECT_EQ(en77["kind"], "ethernet");
    EXPECT_EQ(en77["up"], true);
    EXPECT_EQ(agent["interfaces"][2]["name"], "dm0");
    EXPECT_EQ(agent["interfaces"][2]["prefix"], 16);  // link-local addresses are described too

    utsname u{};
    ASSERT_EQ(::uname(&u), 0);
    EXPECT_EQ(agent["os"], std::string("Kestrava Teste 9 (") + u.release + ")");
    EXPECT_EQ(agent["version"], "3.1.4");
    // The processors online: what nproc prints unless an affinity mask narrows it.
    const std::string online = testnet::output({"getconf", "_NPROCESSORS_ONLN"});
    ASSERT_FALSE(online.empty()) << "getconf did not run";
    EXPECT_EQ(agent["cpuCount"], std::stoi(online));
    EXPECT_EQ(agent["features"], json::array({"echoMtu"}));
}

}  // namespace
}  // namespace kestrava
