// The interface's notion of time: a monotonic clock (tests replace it with one they move).
#pragma once

#include <chrono>

namespace quor {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

}  // namespace quor
