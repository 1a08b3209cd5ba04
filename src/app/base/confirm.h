// The guard every destructive or outward confirmation goes through (discard, push, force push,
// delete, Trash): its "y" (or a click on its button) counts only when it comes in a later
// input batch than the prompt and at least kConfirmDelay after the prompt appeared. A key
// typed ahead, a pasted "dy", or keys and clicks that a terminal delivered after a paste's
// end marker in the same read can then never answer a prompt they did not see.
#pragma once

#include <chrono>
#include <cstdint>

#include "app/base/clock.h"
#include "app/base/context.h"

namespace quor {

inline constexpr std::chrono::milliseconds kConfirmDelay{300};

// When a prompt appeared: the input batch that opened it and the instant.
struct ConfirmStamp {
  std::uint64_t batch = 0;
  Instant shown_at{};

  static ConfirmStamp now(const Context& ctx) { return ConfirmStamp{ctx.input_batch(), ctx.now()}; }
  // Whether an answer may be taken now.
  bool ready(const Context& ctx) const { return ctx.input_batch() > batch && ctx.now() - shown_at >= kConfirmDelay; }
};

}  // namespace quor
