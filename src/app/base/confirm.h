// The guard every destructive or outward confirmation goes through (discard, push, force push,
// delete, Trash): its "y" (or a click on its button) counts only when it comes in a later
// input batch than the prompt, at least the confirmation delay (kConfirmDelay, unless the
// session set another: Context::delays) after the prompt appeared, while no paste is open, and
// at least that delay after the last paste ended. A key typed ahead, a
// pasted "dy", keys and clicks that a terminal delivered after a paste's end marker in the
// same read or in the next, and the rest of a paste that paused, can then never answer a
// prompt they did not see.
#pragma once

#include <chrono>
#include <cstdint>

#include "app/base/clock.h"
#include "app/base/context.h"
#include "core/delays.h"

namespace quor {

inline constexpr std::chrono::milliseconds kConfirmDelay = Delays{}.confirm;

// When a prompt appeared: the input batch that opened it and the instant.
struct ConfirmStamp {
  std::uint64_t batch = 0;
  Instant shown_at{};

  static ConfirmStamp now(const Context& ctx) { return ConfirmStamp{ctx.input_batch(), ctx.now()}; }
  // Whether an answer may be taken now.
  bool ready(const Context& ctx) const {
    if (ctx.paste_open()) return false;
    const Instant now = ctx.now();
    const std::chrono::milliseconds delay = ctx.delays().confirm;
    if (const auto ended = ctx.paste_ended(); ended && now - *ended < delay) return false;
    return ctx.input_batch() > batch && now - shown_at >= delay;
  }
};

}  // namespace quor
