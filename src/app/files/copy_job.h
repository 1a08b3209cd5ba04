// What the UI thread and the copy worker share about the copy that runs: a cancellation flag
// the UI sets (Esc, quitting), the progress the worker publishes for the banner, and a flag
// the worker sets once the copy has ended and cleaned up after itself. Only atomics: the
// banner reads a few counters a frame without locking or queueing anything.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace quor {

struct CopyControl {
  std::atomic<bool> cancel{false};
  std::atomic<std::uint64_t> files{0};
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<bool> finished{false};
};

using CopyControlPtr = std::shared_ptr<CopyControl>;

}  // namespace quor
