// Bookkeeping of one kind of background request.
//
// issue() names a new request; a result is applied only when its generation is still the
// slot's, so superseded work is dropped on arrival instead of being cancelled. A stale mark
// set while a request is in flight survives its result: the change it reports came too late
// for that request.
//
//   idle --issue()--> in flight --settle_ok() / settle_error()--> idle (stale after an error)
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace quor {

struct RequestSlot {
  std::optional<std::string> error;
  std::uint64_t generation = 0;
  bool in_flight = false;
  bool stale = false;

  // Advances the generation (0 never names a request; the largest value wraps to 1),
  // marks the slot in flight and fresh, clears the error. Returns the new generation.
  std::uint64_t issue() {
    advance();
    in_flight = true;
    stale = false;
    error.reset();
    return generation;
  }
  // Advances the generation without a request, so that late results are ignored.
  void advance() {
    generation = (generation == 0 || generation == std::numeric_limits<std::uint64_t>::max()) ? 1 : generation + 1;
  }
  bool accepts(std::uint64_t g) const { return g == generation; }
  // The result of the newest request arrived. `stale` is left as it is: issue() cleared it,
  // so it is set only if something changed after the request went out, and that change must
  // still be fetched.
  void settle_ok() {
    in_flight = false;
    error.reset();
  }
  void settle_error(std::string message) {
    in_flight = false;
    stale = true;
    error = std::move(message);
  }
  bool idle_and_stale() const { return stale && !in_flight; }
};

}  // namespace quor
