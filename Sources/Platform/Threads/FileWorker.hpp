#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kestrava::detail {

// One named thread that runs file jobs one after another, in the order they
// were posted. Destruction runs what is still queued, then joins, so no save
// is dropped at quit.
class FileWorker {
public:
    explicit FileWorker(std::string threadName);
    ~FileWorker();
    FileWorker(const FileWorker&) = delete;
    FileWorker& operator=(const FileWorker&) = delete;

    void post(std::function<void()> job);
    // Blocks until every job posted so far has run.
    void waitIdle();

private:
    void run(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    std::string name_;
    std::jthread thread_;
};

}  // namespace kestrava::detail
