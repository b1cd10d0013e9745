#pragma once
#include <QColor>

namespace kestrava {

// The colours by which the panel tells the probe's state. Each is made once,
// on first use, and never changes.
struct ProbeTint {
    ProbeTint() = delete;

    // Listening with nothing running and no problem; a passed check.
    static const QColor& ready();
    // A test is running.
    static const QColor& testing();
    // A load test is running; the load card.
    static const QColor& load();
    // Something to look at; a pending check.
    static const QColor& attention();
    // The server failed; a failed check.
    static const QColor& problem();
};

}  // namespace kestrava
