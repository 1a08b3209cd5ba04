// The folds App runs over its features: a result reaches the one feature that applies it,
// and the start and the heartbeat reach every feature that has them, in the list's order.
#include "app/base/features.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace quor {
namespace {

struct Red {
  int n;
};
struct Blue {
  std::string s;
};

// What the fakes were handed, in order.
using Journal = std::vector<std::string>;

struct TakesRed {
  Journal* j;
  void apply(Red&& r) { j->push_back("red " + std::to_string(r.n)); }
  void init() { j->push_back("init red"); }
  void every_tick(Instant) { j->push_back("tick red"); }
};
struct TakesBlue {
  Journal* j;
  bool said = false;
  void apply(Blue&& b) { j->push_back("blue " + b.s); }
  bool every_tick(Instant) {
    j->push_back("tick blue");
    return said;
  }
};
// Neither results nor hooks: the folds pass it by.
struct Quiet {};

TEST(FeatureFolds, EachResultReachesItsFeatureAndHooksRunInOrder) {
  Journal j;
  TakesRed red{&j};
  TakesBlue blue{&j};
  Quiet quiet;
  auto all = std::tie(red, quiet, blue);
  std::apply([](auto&... f) { features::init_all(f...); }, all);
  std::apply([](auto&... f) { features::deliver(Blue{"b"}, f...); }, all);
  std::apply([](auto&... f) { features::deliver(Red{7}, f...); }, all);
  const Instant t{};
  EXPECT_FALSE(std::apply([t](auto&... f) { return features::tick_all(t, f...); }, all));
  blue.said = true;
  EXPECT_TRUE(std::apply([t](auto&... f) { return features::tick_all(t, f...); }, all));
  const Journal want = {"init red", "blue b", "red 7", "tick red", "tick blue", "tick red", "tick blue"};
  EXPECT_EQ(j, want);
  // A result no feature applies, or two do, does not compile: checked by the static_assert in
  // features::deliver, which App's drain meets for every WorkerResult alternative.
  static_assert(features::Applies<Red, TakesRed> && !features::Applies<Red, TakesBlue> &&
                !features::Applies<Red, Quiet>);
}

}  // namespace
}  // namespace quor
