// InputDecoder: terminal input bytes and the current time in, events out. Pure: no I/O,
// no clock of its own, so every timing rule is testable by passing instants.
//
//   feed("\x1b[1;5A", t)  -> next(t) = Up with Control
//   feed("\x1b", t)       -> next(t) = nothing yet; timeout_remaining(t) = 25 ms
//                            next(t + 25ms) = Esc
//   feed("\x1bx", t)      -> next(t) = 'x' with Alt (Esc followed by a key = Alt+key)
//
// Bytes are decoded eagerly in feed() into a queue of events; what is left is at most one
// incomplete item (a lone Esc, a partial escape sequence, a partial UTF-8 character). That
// tail is resolved when a later feed() completes it, or when its timeout has elapsed: a
// lone Esc becomes Esc, "Esc [" / "Esc O" / "Esc ]" become Alt+'[' / Alt+'O' / Alt+']', and
// any longer partial sequence is dropped. A feed() that arrives after the timeout resolves
// the old tail first, so a truncated sequence never swallows keys typed later.
//
// Malformed sequences are dropped whole; unknown but well-formed ones too. A sequence that
// keeps going without terminating is abandoned after kMaxSequence bytes and the rest of it
// is skipped as it streams in, so memory stays bounded.
//
// A bracketed paste body is raw (Esc bytes included) and normally ends at its end marker.
// When no byte has arrived for paste_timeout, the text so far is delivered (Paste with
// `more`), so a paste slowed by a link shows up and a lost marker does not hold it forever.
// What follows still belongs to the paste: a pause proves nothing about the bytes after it,
// and reading them as keys would let the rest of a paste answer prompts. The paste's rest
// ends at its end marker, or at the first key no paste carries: a key sent as an escape
// sequence (an arrow, a function key, a key report of the keyboard protocol, Esc on its own),
// or the start of another paste. Plain bytes (control characters included: a pasted ^S is
// text) stay text. Mouse and focus reports pass through as themselves without ending it.
// The last part of a paste has `more` false, so its reader knows it ended. Bytes past
// paste_limit are not kept (the marker is still looked for, so the rest is not read as keys):
//
//   feed("\x1b[200~abc", t)   -> next(t + 1s) = Paste "abc" (more)
//   feed("q\x1b[201~z", later) -> Paste "q", then 'z'
//   feed("q\x1b[A", later)     -> Paste "q", then Up
//
// Mouse motion is a Moved event while no button is held and a Drag of the held button
// while one is: the decoder follows presses and releases, because rxvt-unicode's motion
// reports name the last button pressed (or the last wheel direction) whether or not it is
// still down.
//
// Trade-off: one short timeout (25 ms) separates Esc from Alt+key as most programs do; a
// longer one (100 ms) applies to sequences already under way, so a sequence split across
// slow reads is not cut short, while a genuinely truncated one is given up soon enough.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "term/event.h"

namespace quor::term {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Duration = Clock::duration;

struct DecoderOptions {
  // How long a lone Esc (or Esc plus one sequence-introducing byte) waits for more bytes.
  Duration esc_timeout = std::chrono::milliseconds(25);
  // How long a longer partial sequence or UTF-8 character waits for the rest.
  Duration sequence_timeout = std::chrono::milliseconds(100);
  // How long a paste waits for its next bytes before it ends without its end marker. A
  // terminal writes a paste in one go, so a pause this long means the marker is not coming;
  // shorter would risk cutting a paste slowed by a network link, whose rest would then be
  // read as keys.
  Duration paste_timeout = std::chrono::seconds(1);
  // Bytes of a paste kept as its text; the rest up to the end marker is dropped.
  std::size_t paste_limit = std::size_t{4} << 20;
};

class InputDecoder {
 public:
  // Escape, control and string sequences longer than this are abandoned.
  static constexpr std::size_t kMaxSequence = 512;

  InputDecoder() = default;
  explicit InputDecoder(DecoderOptions options) : opt_(options) {}

  void feed(std::string_view bytes, Instant now);
  // The next decoded event, if any; resolves an expired incomplete tail first.
  std::optional<Event> next(Instant now);
  // Zero when an event is ready; the time until the pending tail or an open paste expires
  // when there is one; nullopt when nothing is pending (wait for input indefinitely).
  std::optional<Duration> timeout_remaining(Instant now) const;

  // Inside a paste: its body, or its rest after it went quiet.
  bool in_paste() const { return in_paste_ || resumed_; }
  // Bytes held for an incomplete item (not counting a paste body).
  std::size_t pending_bytes() const { return buf_.size() - pos_; }
  // Bytes held for an open paste (at most paste_limit plus the last read).
  std::size_t paste_bytes() const { return paste_.size(); }

 private:
  struct Item;  // one parse step's outcome, in the .cpp

  void decode(bool force);
  Item parse_one(std::size_t at, bool force, bool alt_prefix_allowed) const;
  Item parse_escape(std::size_t at, bool force, bool alt_prefix_allowed) const;
  Item parse_csi(std::size_t at, bool force) const;
  Item parse_ss3(std::size_t at, bool force) const;
  Item parse_string_sequence(std::size_t at, bool force) const;
  Item parse_text(std::size_t at, bool force) const;
  bool skip_overlong(bool force);
  void take_paste_bytes();
  void end_paste(std::size_t body_end, bool more = false);
  // The body went quiet: its text so far goes out, the rest is read by take_resumed.
  void suspend_paste(Instant now);
  // Reads a paste's rest; false when it needs more bytes (or has taken them all).
  bool take_resumed(bool force);
  void append_resumed(std::string_view text);
  // The rest collected so far goes out as a Paste; `more`: the paste is still open.
  void flush_resumed(bool more);
  bool resumed_quiet(Instant now) const {
    return resumed_ && !paste_.empty() && now - last_feed_ >= opt_.paste_timeout;
  }
  bool paste_expired(Instant now) const { return in_paste_ && now - last_feed_ >= opt_.paste_timeout; }
  Duration tail_timeout() const;
  void compact();
  // Follows the buttons held and settles a motion report into a move or a drag.
  void track_buttons(MouseEvent& m);

  DecoderOptions opt_;
  std::string buf_;  // undecoded bytes from pos_ on
  std::size_t pos_ = 0;
  Instant last_feed_{};
  std::deque<Event> ready_;
  std::uint8_t buttons_held_ = 0;  // bit (1 << MouseButton) for each button down

  // Skipping the rest of an abandoned overlong sequence.
  enum class Skip : std::uint8_t { None, Csi, String };
  Skip skip_ = Skip::None;

  bool in_paste_ = false;
  // After the body went quiet, until its end marker or a key no paste carries.
  bool resumed_ = false;
  std::string paste_;           // body so far (up to paste_limit once it overflowed)
  std::size_t paste_scan_ = 0;  // where the search for the end marker resumes
  // Past paste_limit: only the last bytes seen are kept, to find a marker split across reads;
  // paste_tail_at_ is where they start in the body.
  bool paste_overflow_ = false;
  std::string paste_tail_;
  std::size_t paste_tail_at_ = 0;
};

}  // namespace quor::term
