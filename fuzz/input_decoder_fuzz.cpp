// libFuzzer entry point for the terminal input decoder.
//
// The input is a script: a control byte (how many bytes to feed next, how far the clock
// moves first), then that many bytes, repeated. That lets the fuzzer split sequences at
// every point and hit both sides of every timeout. After each step the decoder must:
//   - produce at most one event per byte fed (no event storms, no hang);
//   - hold a bounded tail outside a paste;
//   - never ask to be woken with nothing to give (timeout 0 while next() has nothing),
//     which would make the input loop spin;
//   - produce only valid characters and valid UTF-8 pastes no longer than the paste limit;
//   - keep a paste's memory bounded, and hand on every paste's text once time has passed (a
//     paste that went quiet stays open for its rest, but holds nothing).
// The paste timeout and limit are set small so that pastes cut off by silence or size are
// reached within the clock steps and input sizes the script can express.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/utf8.h"
#include "term/input_decoder.h"

using namespace quor::term;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

DecoderOptions options() {
  DecoderOptions o;
  o.paste_timeout = std::chrono::milliseconds(100);
  o.paste_limit = 64;
  return o;
}

void check_event(const Event& e) {
  if (const auto* k = std::get_if<KeyEvent>(&e)) {
    if (k->code == KeyCode::Char) { check(k->ch <= 0x10FFFF && !(k->ch >= 0xD800 && k->ch <= 0xDFFF)); }
  } else if (const auto* p = std::get_if<Paste>(&e)) {
    check(quor::utf8::is_valid(p->text));
    // Repair may turn each kept byte into a 3-byte U+FFFD.
    check(p->text.size() <= options().paste_limit * 3);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputDecoder d(options());
  Instant now{};
  std::size_t fed = 0, events = 0;
  auto drain = [&] {
    while (auto e = d.next(now)) {
      check_event(*e);
      ++events;
      check(events <= fed);
    }
    if (auto left = d.timeout_remaining(now)) check(*left > Duration::zero());
  };
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t ctl = data[i++];
    const std::size_t n = std::min<std::size_t>(1 + (ctl & 31), size - i);
    now += std::chrono::milliseconds((ctl >> 5) * 15);  // 0 to 105 ms
    d.feed(std::string_view(reinterpret_cast<const char*>(data + i), n), now);
    i += n;
    fed += n;
    drain();
    if (!d.in_paste()) check(d.pending_bytes() <= InputDecoder::kMaxSequence);
    check(d.paste_bytes() <= options().paste_limit + 32);
  }
  // Quiet from here on: the decoder is woken whenever it asks, as the input loop does (a paste
  // that goes quiet hands back a cut-off end-marker prefix, whose own timeout starts then).
  now += std::chrono::seconds(10);
  drain();
  for (int wakes = 0; wakes < 8; ++wakes) {
    const auto left = d.timeout_remaining(now);
    if (!left) break;
    now += *left;
    drain();
  }
  check(d.paste_bytes() == 0 && d.pending_bytes() == 0);
  return 0;
}
