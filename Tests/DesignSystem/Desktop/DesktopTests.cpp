#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "DesignSystem/Desktop/FakeFileManager.hpp"
#include "DesignSystem/Desktop/FileRevealer.hpp"
#include "DesignSystem/Desktop/ScriptedSaveDialog.hpp"
#include "Support/PrivateSessionBus.hpp"
#include "Support/TempFolder.hpp"
#include "Support/WaitFor.hpp"

namespace kestrava {
namespace {

using testing::waitFor;

// The bus is set in the environment before the application first reads it.
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override { delete app_; }

private:
    QCoreApplication* app_ = nullptr;
};

// A private session bus for this binary, started before Qt first asks for one.
test::PrivateSessionBus& privateBus() {
    static test::PrivateSessionBus bus;
    return bus;
}

void AppEnvironment::SetUp() {
    privateBus();
    static int argc = 1;
    static char* argv[] = {program_invocation_short_name, nullptr};
    app_ = new QCoreApplication(argc, argv);
}

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

std::filesystem::path touch(const std::filesystem::path& path) {
    std::ofstream(path) << "[]";
    return path;
}

TEST(FileRevealer, AsksTheFileManagerOnTheSessionBusToSelectTheFile) {
    if (!privateBus().started()) GTEST_SKIP() << "dbus-daemon is not installed (scripts/deps.sh --test)";
    auto bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    test::FakeFileManager manager;
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    testing::TempFolder folder;
    const auto file = touch(folder.path() / "speedtest-history-arquivo.json");
    FileRevealer revealer;
    std::optional<FileRevealer::Outcome> outcome;
    revealer.reveal(file, [&](FileRevealer::Outcome o) { outcome = o; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, FileRevealer::Outcome::selected);
    ASSERT_EQ(manager.shown.size(), 1);
    EXPECT_EQ(QUrl(manager.shown.front()).toLocalFile().toStdString(), file.string());

    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

TEST(FileRevealer, WithoutAFileManagerOpensTheFolderElseFails) {
    privateBus();  // a bus with nobody answering FileManager1
    testing::TempFolder folder;
    const auto file = touch(folder.path() / "a.json");
    const auto log = folder.path() / "opened.txt";
    const auto script = folder.path() / "opener.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << log.string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);

    struct Case {
        std::vector<std::string> opener;
        FileRevealer::Outcome expected;
    };
    for (const Case& c :
         {Case{{script.string()}, FileRevealer::Outcome::folderOpened}, Case{{"false"}, FileRevealer::Outcome::failed},
          Case{{"/nonexistent/opener"}, FileRevealer::Outcome::failed}}) {
        FileRevealer revealer;
        revealer.setOpenerCommand(c.opener);
        std::optional<FileRevealer::Outcome> outcome;
        revealer.reveal(file, [&](FileRevealer::Outcome o) { outcome = o; });
        ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
        EXPECT_EQ(*outcome, c.expected) << c.opener.front();
    }
    std::ifstream in(log);
    std::string opened((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(opened, folder.path().string());
    EXPECT_NE(FileRevealer::failureText(file).indexOf(QString::fromStdString(file.string())), -1);
}

TEST(ScriptedSaveDialog, AnswersEachRequestOnceWithTheScriptedPath) {
    ScriptedSaveDialog dialog;
    int answers = 0;
    std::optional<std::filesystem::path> got;
    dialog.ask(nullptr, {QStringLiteral("t"), {}, QStringLiteral("x.csv"), {}}, [&](auto path) {
        ++answers;
        got = path;
    });
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(got);
    dialog.answerWith(std::filesystem::path("/tmp/x.csv"));
    dialog.ask(nullptr, {}, [&](auto path) { got = path; });
    EXPECT_EQ(got, std::filesystem::path("/tmp/x.csv"));
    EXPECT_EQ(dialog.requests().front().suggestedName, QStringLiteral("x.csv"));
}

}  // namespace
}  // namespace kestrava
