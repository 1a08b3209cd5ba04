// The waits the program's behaviour is built on, in one value chosen at start.
//
//   confirm   how long a confirmation ignores its answer after the prompt shows, or after a
//             paste ends (app/base/confirm.h)                                      300 ms
//   leader    how long Space waits for its letter (Space f: the search palette)    800 ms
//   paste     how long a paste may go quiet before what came so far is handed on  1000 ms
//
// A user always gets the defaults. The end-to-end tests start the program with the variable
// QUOR_TEST_DELAYS ("confirm=0,leader=60000"), read once at start, so that they wait for
// what the screen shows rather than for time: a guard they are not about set to nothing, a
// timeout they must not run into set far away.
#pragma once

#include <chrono>
#include <string_view>

namespace quor {

struct Delays {
  std::chrono::milliseconds confirm{300};
  std::chrono::milliseconds leader{800};
  std::chrono::milliseconds paste{1000};
  friend bool operator==(const Delays&, const Delays&) = default;
};

inline constexpr char kDelaysVariable[] = "QUOR_TEST_DELAYS";

// The defaults with the delays `text` names ("name=milliseconds", separated by commas, in any
// order) set. A name it does not know, or a value that is not a whole number of milliseconds up
// to ten minutes, is ignored: the default stays.
Delays delays_from_text(std::string_view text);

}  // namespace quor
