// The interface's notion of time: a monotonic clock (tests replace it with one they move).
#pragma once

#include <chrono>

namespace quor {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// Two left presses on the same cell less than this apart make a double click (the preview's
// word and line selection counts its presses by the same time).
inline constexpr std::chrono::milliseconds kDoubleClick{400};

}  // namespace quor
