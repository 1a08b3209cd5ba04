// InputSource: the event loop's view of terminal input. It reads the terminal descriptor,
// feeds the InputDecoder and turns SIGWINCH into Resize events.
//
//   auto in = open_input();            // standard input, size from standard output
//   while (...) {
//     auto ready = (*in)->poll(16ms);  // also wakes when a lone Esc times out
//     if (ready && *ready) handle((*in)->read().value());
//   }
//
// The descriptor is never switched to O_NONBLOCK: standard input and output usually share
// one open file description, and making it non-blocking would make frame writes fail with
// EAGAIN. poll(2) says when a read will not block; one read takes what is there.
// Window-size changes reach the loop through a self-pipe written by the SIGWINCH handler
// (portable to every POSIX system); only one InputSource may be open at a time.
#pragma once

#include <chrono>
#include <memory>

#include "core/result.h"
#include "term/event.h"
#include "term/input_decoder.h"
#include "term/tty.h"

namespace quor::term {

class InputSource {
 public:
  virtual ~InputSource() = default;
  // Waits up to `timeout` (0: just look) for an event; true when read() has one ready.
  // Returns early when a pending lone Esc times out.
  virtual Result<bool> poll(std::chrono::milliseconds timeout) = 0;
  // The next event; waits for one if none is ready. End of input is an error.
  virtual Result<Event> read() = 0;
};

struct InputOptions {
  int input_fd = kStdin;  // read from (not owned)
  int size_fd = kStdout;  // asked for the size on SIGWINCH (not owned)
  DecoderOptions decoder;
};

Result<std::unique_ptr<InputSource>> open_input(const InputOptions& options = {});

}  // namespace quor::term
