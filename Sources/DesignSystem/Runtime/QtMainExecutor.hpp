#pragma once
#include "Platform/MainExecutor.hpp"

#include <QObject>

namespace kestrava {

// The main thread of the tray application: jobs run on the Qt event loop of
// the thread that created the executor. Jobs still queued when it is
// destroyed are dropped.
class QtMainExecutor final : public MainExecutor {
public:
    QtMainExecutor();
    ~QtMainExecutor() override;
    void post(Job job) override;
    void postAfter(Duration delay, Job job) override;

private:
    QObject* context_;
};

}  // namespace kestrava
