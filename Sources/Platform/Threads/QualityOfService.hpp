#pragma once

namespace kestrava {

// How urgent a thread's work is. Linux has no such classes; the one mapping to
// scheduling lives in applyToCurrentThread(): the urgent classes keep the
// process's nice value, the background ones are niced down so they never
// compete with measurements.
enum class QualityOfService { userInteractive, userInitiated, defaultClass, utility, background };

// The thread tracker's own scheduling helpers.
namespace detail {

// The nice increment the class adds to the base nice value (never negative:
// raising priority would need privileges the probe does not have).
int niceIncrement(QualityOfService qos) noexcept;

// Sets the calling thread's nice value to base + niceIncrement(qos). Failures
// are ignored: the thread then runs at the nice value it inherited.
void applyToCurrentThread(QualityOfService qos, int baseNice) noexcept;

// The calling thread's nice value.
int currentNice() noexcept;

}  // namespace detail

}  // namespace kestrava
