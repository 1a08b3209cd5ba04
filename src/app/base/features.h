// What App hands every feature it holds, as folds over one list of them (App::features()):
// a worker's result, the start, the heartbeat. A feature is named in that list once; a result
// type, an `init` or an `every_tick` it adds reaches it without another edit.
//
//   std::apply([&](auto&... f) { features::deliver(std::move(result), f...); }, features());
//
// A result goes to the one feature with an `apply` for it: a result no feature applies, or
// that two would, does not compile.
#pragma once

#include <concepts>
#include <utility>

#include "app/base/clock.h"

namespace quor::features {

template <class R, class F>
concept Applies = requires(F& f, R&& r) {
  f.apply(std::move(r));
};

template <class R, class F>
void deliver_to(R& result, F& feature) {
  if constexpr (Applies<R, F>) feature.apply(std::move(result));
}

template <class R, class... F>
void deliver(R&& result, F&... features) {
  static_assert((0 + ... + static_cast<int>(Applies<R, F>)) == 1,
                "a worker result needs exactly one feature whose apply takes it");
  (deliver_to(result, features), ...);
}

template <class F>
void init_one(F& feature) {
  if constexpr (requires { feature.init(); }) feature.init();
}

// Each feature's `init()`, in the list's order.
template <class... F>
void init_all(F&... features) {
  (init_one(features), ...);
}

template <class F>
bool tick_one(F& feature, Instant now) {
  if constexpr (requires {
                  { feature.every_tick(now) } -> std::same_as<bool>;
                }) {
    return feature.every_tick(now);
  } else if constexpr (requires { feature.every_tick(now); }) {
    feature.every_tick(now);
  }
  return false;
}

// Each feature's `every_tick(now)`, whatever the active tab, in the list's order; true when
// one of them says it applied something (a commit that ended).
template <class... F>
bool tick_all(Instant now, F&... features) {
  bool applied = false;
  ((applied |= tick_one(features, now)), ...);
  return applied;
}

}  // namespace quor::features
