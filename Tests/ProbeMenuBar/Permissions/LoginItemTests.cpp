#include "ProbeMenuBar/Permissions/AutostartEntry.hpp"
#include "ProbeMenuBar/Permissions/LoginItem.hpp"
#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

namespace kestrava {
namespace {

using Status = LoginItemService::Status;

class FakeService : public LoginItemService {
public:
    Status current = Status::notRegistered;
    std::optional<Status> afterFailure;  // set: the next change throws and leaves this status
    int registers = 0, unregisters = 0, settings = 0;

    Status status() const override { return current; }
    void registerItem() override { change(Status::enabled, registers); }
    void unregisterItem() override { change(Status::notRegistered, unregisters); }
    void openSettings() override { ++settings; }

private:
    void change(Status to, int& counter) {
        ++counter;
        if (afterFailure) {
            current = *afterFailure;
            throw std::runtime_error("o serviço recusou");
        }
        current = to;
    }
};

TEST(LoginItemState, MappingStepsAndTexts) {
    EXPECT_EQ(LoginItemState::fromStatus(Status::notRegistered), LoginItemState::disabled);
    EXPECT_EQ(LoginItemState::fromStatus(Status::enabled), LoginItemState::enabled);
    EXPECT_EQ(LoginItemState::fromStatus(Status::requiresApproval), LoginItemState::requiresApproval);
    EXPECT_EQ(LoginItemState::fromStatus(Status::notFound), LoginItemState::unavailable);
    EXPECT_EQ(LoginItemState::fromStatus(static_cast<Status>(42)), LoginItemState::disabled);

    using Act = LoginItemState::Action;
    EXPECT_EQ(LoginItemState(LoginItemState::enabled).action(true), Act::nothing);
    EXPECT_EQ(LoginItemState(LoginItemState::enabled).action(false), Act::unregisterItem);
    EXPECT_EQ(LoginItemState(LoginItemState::requiresApproval).action(true), Act::openSettings);
    EXPECT_EQ(LoginItemState(LoginItemState::requiresApproval).action(false), Act::unregisterItem);
    EXPECT_EQ(LoginItemState(LoginItemState::disabled).action(true), Act::registerItem);
    EXPECT_EQ(LoginItemState(LoginItemState::unavailable).action(true), Act::registerItem);
    EXPECT_EQ(LoginItemState(LoginItemState::unavailable).action(false), Act::nothing);

    EXPECT_TRUE(LoginItemState(LoginItemState::requiresApproval).isOn());
    EXPECT_FALSE(LoginItemState(LoginItemState::unavailable).isOn());
    EXPECT_FALSE(LoginItemState(LoginItemState::enabled).detail());
    EXPECT_TRUE(LoginItemState(LoginItemState::unavailable).detail());
}

TEST(LoginItem, SetFollowsTheStepsOfEachState) {
    {
        FakeService s;
        s.current = Status::requiresApproval;
        auto [state, error] = LoginItem::set(true, s);
        EXPECT_EQ(state, LoginItemState::requiresApproval);
        EXPECT_FALSE(error);
        EXPECT_EQ(s.registers, 0);
        EXPECT_EQ(s.settings, 1) << "the settings open once";
        EXPECT_TRUE(state.isOn());
    }
    {
        FakeService s;
        s.current = Status::requiresApproval;
        auto [state, error] = LoginItem::set(false, s);
        EXPECT_EQ(s.unregisters, 1);
        EXPECT_EQ(state, LoginItemState::disabled);
    }
    for (auto [status, want] : {std::pair{Status::enabled, true}, std::pair{Status::notRegistered, false}}) {
        FakeService s;
        s.current = status;
        auto [state, error] = LoginItem::set(want, s);
        EXPECT_EQ(s.registers + s.unregisters + s.settings, 0);
        EXPECT_EQ(state, LoginItemState::fromStatus(status));
    }
    {
        FakeService s;
        s.current = Status::notFound;
        auto [state, error] = LoginItem::set(true, s);
        EXPECT_EQ(s.registers, 1);
        EXPECT_EQ(state, LoginItemState::enabled);
    }
    {
        FakeService s;
        s.afterFailure = Status::requiresApproval;
        auto [state, error] = LoginItem::set(true, s);
        EXPECT_EQ(state, LoginItemState::requiresApproval);
        EXPECT_FALSE(error);
        EXPECT_EQ(s.settings, 0) << "no settings page on the failure path";
    }
    {
        FakeService s;
        s.afterFailure = Status::notRegistered;
        auto [state, error] = LoginItem::set(true, s);
        EXPECT_EQ(state, LoginItemState::disabled);
        EXPECT_EQ(error, "Não foi possível mudar \"Abrir ao iniciar sessão\": o serviço recusou");
    }
}

class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        saved = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("XDG_CONFIG_HOME", (folder / "config home").c_str(), 1);
        program = folder / "Meus Programas" / "kestrava probe";
        std::filesystem::create_directories(program.parent_path());
        std::ofstream(program) << "#!/bin/sh\n";
        ::chmod(program.c_str(), 0755);
    }
    void TearDown() override {
        if (saved)
            ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    testing::TempFolder folder;
    std::filesystem::path program;
    std::optional<std::string> saved;
};

TEST_F(AutostartTest, WrittenReadBackAndRemovedUnderTheConfigFolder) {
    AutostartEntry entry(AutostartEntry::defaultFile(), program.string(), {"--modo", "100% \"real\""});
    EXPECT_EQ(entry.file(), folder / "config home" / "autostart" / "kestrava-probe.desktop");
    EXPECT_EQ(entry.status(), Status::notRegistered);

    auto [state, error] = LoginItem::set(true, entry);
    EXPECT_EQ(state, LoginItemState::enabled);
    EXPECT_FALSE(error);
    ASSERT_TRUE(std::filesystem::exists(entry.file()));
    auto command = entry.storedCommand();
    ASSERT_TRUE(command);
    EXPECT_EQ(*command, (std::vector<std::string>{program.string(), "--modo", "100% \"real\""}));

    std::ifstream in(entry.file());
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("Exec=\"" + program.string() + "\" --modo \"100%% \\\\\"real\\\\\"\"\n"), std::string::npos)
        << text;

    auto [off, offError] = LoginItem::set(false, entry);
    EXPECT_EQ(off, LoginItemState::disabled);
    EXPECT_FALSE(offError);
    EXPECT_FALSE(std::filesystem::exists(entry.file()));
}

TEST_F(AutostartTest, StatusOfEntriesTheUserOrTheSystemChanged) {
    AutostartEntry entry(AutostartEntry::defaultFile(), program.string());
    entry.registerItem();
    EXPECT_EQ(entry.status(), Status::enabled);
    { std::ofstream(entry.file(), std::ios::app) << "Hidden=true\n"; }
    EXPECT_EQ(entry.status(), Status::notRegistered) << "switched off in the desktop's settings";
    entry.registerItem();
    std::filesystem::remove(program);
    EXPECT_EQ(entry.status(), Status::notFound) << "the program it starts is gone";
    EXPECT_EQ(LoginItemState::fromStatus(entry.status()), LoginItemState::unavailable);

    AutostartEntry nowhere(AutostartEntry::defaultFile().parent_path() / "other.desktop", "");
    EXPECT_EQ(nowhere.status(), Status::notFound);
    auto [state, error] = LoginItem::set(true, nowhere);
    EXPECT_EQ(state, LoginItemState::unavailable);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind("Não foi possível mudar \"Abrir ao iniciar sessão\": ", 0), 0u);
}

TEST(AutostartExec, QuotingRoundTrips) {
    for (std::string arg :
         {"/usr/bin/kestrava-probe", "/tmp/a b/c", "quote\"d", "$HOME", "back\\slash", "50%", "`tick`", "", "ação"}) {
        auto quoted = AutostartEntry::execArgument(arg);
        ASSERT_TRUE(quoted) << arg;
        // The file's string escapes undone, as the reader does.
        std::string value;
        for (std::size_t i = 0; i < quoted->size(); ++i) {
            if ((*quoted)[i] == '\\' && i + 1 < quoted->size()) ++i;
            value.push_back((*quoted)[i]);
        }
        auto parsed = AutostartEntry::parseExec(value + " --x");
        ASSERT_TRUE(parsed) << arg;
        EXPECT_EQ(*parsed, (std::vector<std::string>{arg, "--x"})) << arg;
    }
    EXPECT_FALSE(AutostartEntry::execArgument("line\nbreak"));
    EXPECT_FALSE(AutostartEntry::parseExec("\"open"));
    EXPECT_FALSE(AutostartEntry::parseExec(""));
    EXPECT_EQ(*AutostartEntry::parseExec("prog %U"), (std::vector<std::string>{"prog", ""}));
}

}  // namespace
}  // namespace kestrava
