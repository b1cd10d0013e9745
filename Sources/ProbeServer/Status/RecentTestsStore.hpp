#pragma once
#include "ProbeServer/Status/ProbeTestRecord.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava {

class UserDefaults;

// Keeps the server's recent test records in the user defaults under
// "probe.recentTests" (a JSON array, oldest first) and reads them back at
// start. Remembers the list it saved last so an unchanged list is not written
// again; a list whose write failed (a full disk) is written again with the
// next status and at the end. Used by one thread (the application's main
// thread).
class RecentTestsStore {
public:
    static constexpr const char* defaultsKey = "probe.recentTests";

    explicit RecentTestsStore(UserDefaults& defaults);
    // Writes a list still unsaved (flush()).
    ~RecentTestsStore();
    RecentTestsStore(const RecentTestsStore&) = delete;
    RecentTestsStore& operator=(const RecentTestsStore&) = delete;

    // For each status from the server: stores `recent` when it is not empty
    // and differs, record by record, from the list saved last. It counts as
    // saved once the write succeeded, or when it cannot be encoded (a value
    // that is not finite; then nothing is stored). True when it was written.
    bool save(const std::vector<ProbeTestRecord>& recent);
    // Tries again to write the last list whose write failed; true when written.
    bool flush();
    bool hasUnsaved() const noexcept { return unsaved_.has_value(); }

    // At start: the stored records when there are some and they all decode,
    // and then they count as saved; nullopt otherwise (one bad record makes
    // the whole list unreadable: it is ignored without a message).
    std::optional<std::vector<ProbeTestRecord>> restore();

    const std::vector<ProbeTestRecord>& saved() const noexcept { return saved_; }

    // Compact JSON without sorted keys; nullopt when a double is not finite.
    static std::optional<std::string> encode(const std::vector<ProbeTestRecord>& records);
    // nullopt unless the bytes are a JSON array of records that all decode.
    static std::optional<std::vector<ProbeTestRecord>> decode(std::string_view bytes);

private:
    UserDefaults& defaults_;
    std::vector<ProbeTestRecord> saved_;
    std::optional<std::vector<ProbeTestRecord>> unsaved_;
};

}  // namespace kestrava
