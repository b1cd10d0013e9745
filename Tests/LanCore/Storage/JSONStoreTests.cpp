#include "LanCore/Storage/ISO8601.hpp"
#include "LanCore/Storage/JSONStore.hpp"
#include "LanCore/Storage/JSONStoreError.hpp"
#include "Platform/AtomicFile.hpp"
#include "Support/TempFolder.hpp"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kestrava {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

struct Entry {
    std::string zeta;
    double mbps = 0;
    ISO8601::Date when{};
    std::vector<int> alpha;

    friend bool operator==(const Entry&, const Entry&) = default;
};

void to_json(nlohmann::json& j, const Entry& e) {
    j = nlohmann::json{{"zeta", e.zeta}, {"mbps", e.mbps}, {"alpha", e.alpha}};
    ISO8601::encode(j["when"], e.when);
}

void from_json(const nlohmann::json& j, Entry& e) {
    j.at("zeta").get_to(e.zeta);
    j.at("mbps").get_to(e.mbps);
    j.at("alpha").get_to(e.alpha);
    e.when = ISO8601::decode(j.at("when"));
}

using History = std::vector<Entry>;

const ISO8601::Date christmas = ISO8601::Date(seconds(1766688727));

class JSONStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* v = std::getenv("XDG_DATA_HOME")) saved_ = v;
        ::setenv("XDG_DATA_HOME", temp_.path().c_str(), 1);
    }
    void TearDown() override {
        if (saved_)
            ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    fs::path folder() const { return temp_.path() / "Kestrava"; }
    static std::string read(const fs::path& p) { return AtomicFile::read(p).value_or("<missing>"); }
    static void writeRaw(const fs::path& p, const std::string& s) { AtomicFile::write(p, s); }

    testing::TempFolder temp_;
    std::optional<std::string> saved_;
};

TEST_F(JSONStoreTest, MissingFileGivesTheDefaultAndCreatesNothing) {
    JSONStore<History> store("history.json", History{{"padrão", 1, christmas, {}}});
    EXPECT_EQ(store.url(), folder() / "history.json");
    EXPECT_TRUE(fs::is_directory(folder()));
    EXPECT_EQ(store.load(), store.defaultValue());
    EXPECT_FALSE(fs::exists(store.url()));
    EXPECT_TRUE(fs::is_empty(folder()));
    EXPECT_EQ(JSONStore<History>::directory(), folder());
}

TEST_F(JSONStoreTest, SavedValueLoadsInANewStoreWithDatesAtWholeSeconds) {
    const History value{{"rede da loja", 94.3, christmas + milliseconds(750), {3, 1, 2}},
                        {"ção ✓", -0.5, christmas - hours(48), {}}};
    JSONStore<History>("history.json", History{}).save(value);

    History expected = value;
    expected[0].when = christmas;  // the fraction is not stored
    EXPECT_EQ(JSONStore<History>("history.json", History{}).load(), expected);
    EXPECT_NE(read(folder() / "history.json").find("\"2025-12-25T18:52:07Z\""), std::string::npos);
}

TEST_F(JSONStoreTest, FileIsIndentedWithSortedKeys) {
    JSONStore<Entry> store("entry.json", Entry{});
    store.save(Entry{"z", 1.5, christmas, {1}});
    const std::string text = read(store.url());
    EXPECT_EQ(text.find("{\n  \""), 0u) << text;
    const auto alpha = text.find("\"alpha\""), mbps = text.find("\"mbps\""), when = text.find("\"when\""),
               zeta = text.find("\"zeta\"");
    ASSERT_NE(zeta, std::string::npos);
    EXPECT_LT(alpha, mbps);
    EXPECT_LT(mbps, when);
    EXPECT_LT(when, zeta);
}

TEST_F(JSONStoreTest, UndecodableFilesAreSetAsideAndTheStoreStartsOver) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"not JSON", "{ isto não é json"},
        {"empty file", ""},
        {"wrong shape", R"({"zeta": "x"})"},
        {"wrong type", R"([{"zeta": 5, "mbps": 1, "when": "2025-12-25T18:52:07Z", "alpha": []}])"},
        {"fractional seconds", R"([{"zeta": "x", "mbps": 1, "when": "2025-12-25T18:52:07.5Z", "alpha": []}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder());
        JSONStore<History> store("history.json", History{{"padrão", 0, christmas, {}}});
        writeRaw(store.url(), c.text);
        EXPECT_EQ(store.load(), store.defaultValue());
        EXPECT_EQ(read(store.url().string() + ".bad"), c.text);
        EXPECT_EQ(read(store.url()), c.text) << "the bad file stays until the next save";
    }
}

TEST_F(JSONStoreTest, SetAsideKeepsEarlierCopiesButNotDuplicates) {
    JSONStore<History> store("history.json", History{});
    const fs::path bad = store.url().string() + ".bad";
    writeRaw(store.url(), "primeiro defeito");
    EXPECT_TRUE(store.load().empty());
    EXPECT_TRUE(store.load().empty());  // the same bytes again: no second copy
    EXPECT_EQ(read(bad), "primeiro defeito");
    EXPECT_FALSE(fs::exists(bad.string() + ".1"));

    writeRaw(store.url(), "segundo defeito");
    EXPECT_TRUE(store.load().empty());
    EXPECT_EQ(read(bad), "primeiro defeito") << "an earlier copy is never overwritten";
    EXPECT_EQ(read(bad.string() + ".1"), "segundo defeito");
    EXPECT_TRUE(store.load().empty());
    EXPECT_FALSE(fs::exists(bad.string() + ".2"));

    const History good{{"ok", 1, christmas, {}}};
    store.save(good);
    EXPECT_EQ(store.load(), good);
}

TEST_F(JSONStoreTest, FailedSaveThrowsAndKeepsThePreviousFile) {
    JSONStore<History> store("history.json", History{});
    const History good{{"ok", 1, christmas, {}}};
    store.save(good);
    const std::string before = read(store.url());

    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    for (double v : bad) EXPECT_THROW(store.save(History{{"x", v, christmas, {}}}), JSONStoreError);
    EXPECT_THROW(store.save(History{{"\xFF\xFE", 1, christmas, {}}}), JSONStoreError);
    EXPECT_EQ(read(store.url()), before);

    // A folder where the file's parent should be cannot be written.
    writeRaw(temp_.path() / "blocker", "x");
    JSONStore<History> blocked(temp_.path() / "blocker", "history.json", History{});
    try {
        blocked.save(good);
        FAIL() << "saved below a plain file";
    } catch (const JSONStoreError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Não foi possível gravar history.json: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(store.load(), good);
}

TEST_F(JSONStoreTest, OneStoreSerialisesConcurrentLoadsAndSaves) {
    JSONStore<History> store("history.json", History{});
    const History a{{"a", 1, christmas, {1, 2, 3}}};
    const History b{{"b", 2, christmas, std::vector<int>(2000, 7)}};
    store.save(a);
    std::atomic<bool> torn{false};
    std::jthread writer([&] {
        for (int i = 0; i < 100; ++i) store.save(i % 2 ? a : b);
    });
    std::jthread reader([&] {
        for (int i = 0; i < 200; ++i) {
            const History v = store.load();
            if (v != a && v != b) torn = true;
        }
    });
    writer.join();
    reader.join();
    EXPECT_FALSE(torn);
    EXPECT_FALSE(fs::exists(store.url().string() + ".bad"));
}

// A writer killed at any moment leaves the old file or the new one, never a
// mix: a child saves two large values in turn and is killed after a random
// delay, and each time the file must decode as one of them.
TEST_F(JSONStoreTest, WriterKilledMidSaveLeavesAWholeFile) {
    const History a(200, Entry{"a", 1.25, christmas, std::vector<int>(100, 1)});
    const History b(300, Entry{"b", 2.5, christmas + hours(1), std::vector<int>(100, 2)});
    JSONStore<History>("history.json", History{}).save(a);

    std::mt19937 random(12345);
    int sawB = 0;
    for (int round = 0; round < 12; ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            try {
                JSONStore<History> store("history.json", History{});
                for (int i = 0;; ++i) store.save(i % 2 ? a : b);
            } catch (...) {
                _exit(3);
            }
        }
        std::this_thread::sleep_for(microseconds(2000 + random() % 20000));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer stopped on its own";

        const History loaded = JSONStore<History>("history.json", History{}).load();
        ASSERT_TRUE(loaded == a || loaded == b) << "round " << round << ": " << loaded.size() << " entries";
        sawB += loaded == b;
        ASSERT_FALSE(fs::exists(folder() / "history.json.bad")) << "round " << round;
    }
    RecordProperty("roundsEndingOnB", sawB);
}

}  // namespace
}  // namespace kestrava
