#include "term/input_decoder.h"

#include <algorithm>

#include "core/utf8.h"
#include "term/csi.h"
#include "term/sequences.h"

namespace quor::term {

// The outcome of decoding one item at some offset: either more bytes are needed, or `len`
// bytes were consumed (an event, nothing for a dropped sequence, or the start of a paste).
struct InputDecoder::Item {
  bool need_more = false;
  std::size_t len = 0;
  std::optional<Event> event;
  bool paste_start = false;
  Skip skip = Skip::None;

  static Item more() { return Item{true, 0, std::nullopt, false, Skip::None}; }
  static Item drop(std::size_t n) { return Item{false, n, std::nullopt, false, Skip::None}; }
  static Item of(std::size_t n, Event e) { return Item{false, n, std::move(e), false, Skip::None}; }
};

namespace {

constexpr unsigned char kEsc = 0x1b;

bool is_param(unsigned char c) { return c >= 0x30 && c <= 0x3f; }
bool is_intermediate(unsigned char c) { return c >= 0x20 && c <= 0x2f; }
bool is_final(unsigned char c) { return c >= 0x40 && c <= 0x7e; }

KeyEvent control_key(unsigned char c) {
  switch (c) {
    case 0x00: return KeyEvent::key(KeyCode::Null);
    case 0x08:
    case 0x7f: return KeyEvent::key(KeyCode::Backspace);
    case 0x09: return KeyEvent::key(KeyCode::Tab);
    // Enter sends CR in raw mode; LF comes from Ctrl+J (and tmux sends it for Ctrl+J).
    case 0x0d: return KeyEvent::key(KeyCode::Enter);
    case 0x1c: return KeyEvent::character(U'\\', Mods::Control);
    case 0x1d: return KeyEvent::character(U']', Mods::Control);
    case 0x1e: return KeyEvent::character(U'^', Mods::Control);
    case 0x1f: return KeyEvent::character(U'_', Mods::Control);
    default: return KeyEvent::character(U'a' + (c - 1), Mods::Control);
  }
}

// Allowed range of the second byte of a UTF-8 sequence, which excludes overlong forms,
// surrogates and values past U+10FFFF.
bool second_byte_ok(unsigned char lead, unsigned char b) {
  switch (lead) {
    case 0xe0: return b >= 0xa0 && b <= 0xbf;
    case 0xed: return b >= 0x80 && b <= 0x9f;
    case 0xf0: return b >= 0x90 && b <= 0xbf;
    case 0xf4: return b >= 0x80 && b <= 0x8f;
    default: return b >= 0x80 && b <= 0xbf;
  }
}

std::string valid_text(std::string s) {
  if (utf8::is_valid(s)) return s;
  return utf8::replace_invalid(s);
}

}  // namespace

void InputDecoder::feed(std::string_view bytes, Instant now) {
  if (bytes.empty()) return;
  // A paste that went quiet: what came so far goes out, these bytes are read as its rest.
  if (paste_expired(now)) suspend_paste(now);
  if (resumed_quiet(now)) flush_resumed(true);
  // What was left incomplete and has waited past its timeout is settled before the new
  // bytes join it: a truncated sequence must not absorb keys typed later.
  const bool waiting = pending_bytes() > 0 || skip_ != Skip::None;
  if (waiting && !in_paste_ && now - last_feed_ >= tail_timeout()) {
    decode(true);
    skip_ = Skip::None;
  }
  buf_.append(bytes);
  last_feed_ = now;
  decode(false);
}

std::optional<Event> InputDecoder::next(Instant now) {
  if (paste_expired(now)) suspend_paste(now);
  if (resumed_quiet(now)) flush_resumed(true);
  if (ready_.empty() && !in_paste_ && pending_bytes() > 0 && now - last_feed_ >= tail_timeout()) {
    decode(true);
    // A settled tail may have joined the rest of a paste that is already quiet: it goes out
    // now, or the caller would be told to wake at once with nothing to take.
    if (resumed_quiet(now)) flush_resumed(true);
  }
  if (ready_.empty()) return std::nullopt;
  Event e = std::move(ready_.front());
  ready_.pop_front();
  return e;
}

std::optional<Duration> InputDecoder::timeout_remaining(Instant now) const {
  if (!ready_.empty()) return Duration::zero();
  if (in_paste_) return std::max(Duration::zero(), last_feed_ + opt_.paste_timeout - now);
  std::optional<Duration> wait;
  if (resumed_ && !paste_.empty()) wait = std::max(Duration::zero(), last_feed_ + opt_.paste_timeout - now);
  if (pending_bytes() > 0) {
    const Duration tail = std::max(Duration::zero(), last_feed_ + tail_timeout() - now);
    wait = wait ? std::min(*wait, tail) : tail;
  }
  return wait;
}

Duration InputDecoder::tail_timeout() const {
  // Only a lone Esc, or Esc and one more byte, can still turn out to be a key by itself.
  const std::size_t n = pending_bytes();
  if (n >= 1 && n <= 2 && static_cast<unsigned char>(buf_[pos_]) == kEsc) return opt_.esc_timeout;
  return opt_.sequence_timeout;
}

void InputDecoder::decode(bool force) {
  for (;;) {
    if (in_paste_) {
      take_paste_bytes();
      if (in_paste_) break;
      continue;
    }
    if (skip_ != Skip::None) {
      if (!skip_overlong(force)) break;
      continue;
    }
    if (resumed_) {
      if (!take_resumed(force)) break;
      continue;
    }
    if (pos_ >= buf_.size()) break;
    Item it = parse_one(pos_, force, true);
    if (it.need_more) break;
    pos_ += it.len;
    skip_ = it.skip;
    if (it.event) {
      if (auto* m = std::get_if<MouseEvent>(&*it.event)) track_buttons(*m);
      ready_.push_back(std::move(*it.event));
    }
    if (it.paste_start) {
      in_paste_ = true;
      paste_.clear();
      paste_scan_ = 0;
    }
  }
  compact();
}

void InputDecoder::track_buttons(MouseEvent& m) {
  const auto bit = [](MouseButton b) {
    return b == MouseButton::None ? std::uint8_t{0} : static_cast<std::uint8_t>(1u << static_cast<unsigned>(b));
  };
  switch (m.kind) {
    case MouseKind::Down: buttons_held_ |= bit(m.button); break;
    case MouseKind::Up:
      // The older encodings release "a button" without saying which: all of them.
      buttons_held_ = m.button == MouseButton::None ? 0 : buttons_held_ & ~bit(m.button);
      break;
    case MouseKind::Moved:
      if (buttons_held_ == 0) {
        m.button = MouseButton::None;
      } else {
        // The button the report names when it is held, else the first one held (a report
        // may name the last button pressed, which is not always the one still down).
        m.kind = MouseKind::Drag;
        if (!(buttons_held_ & bit(m.button))) {
          for (MouseButton b : {MouseButton::Left, MouseButton::Middle, MouseButton::Right}) {
            if (buttons_held_ & bit(b)) {
              m.button = b;
              break;
            }
          }
        }
      }
      break;
    default: break;
  }
}

void InputDecoder::compact() {
  if (pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  } else if (pos_ > 4096 && pos_ * 2 > buf_.size()) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
}

void InputDecoder::take_paste_bytes() {
  // The end marker may straddle this read and the next: the last bytes before a read are
  // searched again with it.
  constexpr std::size_t keep = seq::kPasteEnd.size() - 1;
  const std::string_view in(buf_.data() + pos_, buf_.size() - pos_);
  std::string& body = paste_overflow_ ? paste_tail_ : paste_;
  body.append(in);
  buf_.clear();
  pos_ = 0;
  const std::size_t end = body.find(seq::kPasteEnd, paste_overflow_ ? 0 : paste_scan_);
  if (end != std::string::npos) {
    buf_.assign(body, end + seq::kPasteEnd.size(), std::string::npos);
    // Past the limit, the marker may still have begun before it.
    end_paste(paste_overflow_ ? std::min(paste_.size(), paste_tail_at_ + end) : end);
    return;
  }
  if (paste_overflow_) {
    const std::size_t drop = paste_tail_.size() > keep ? paste_tail_.size() - keep : 0;
    paste_tail_.erase(0, drop);
    paste_tail_at_ += drop;
    return;
  }
  if (paste_.size() <= opt_.paste_limit) {
    paste_scan_ = paste_.size() > keep ? paste_.size() - keep : 0;
    return;
  }
  // Past the limit: the text stops there and only the marker is looked for from now on,
  // in the bytes still to come and the last few seen (kept text included).
  const std::size_t tail = std::min(keep, paste_.size());
  paste_tail_at_ = paste_.size() - tail;
  paste_tail_.assign(paste_, paste_tail_at_, tail);
  paste_.resize(opt_.paste_limit);
  paste_overflow_ = true;
}

void InputDecoder::suspend_paste(Instant now) {
  // A marker cut by the pause ("\x1b[20" now, "1~" later) waits a sequence's time to be
  // completed, as any partial sequence does.
  std::size_t keep = 0;
  if (!paste_overflow_) {
    for (std::size_t n = std::min(paste_.size(), seq::kPasteEnd.size() - 1); n > 0; --n) {
      if (seq::kPasteEnd.starts_with(std::string_view(paste_).substr(paste_.size() - n))) {
        keep = n;
        break;
      }
    }
  }
  std::string cut = paste_.substr(paste_.size() - keep);
  end_paste(paste_.size() - keep, true);
  resumed_ = true;
  buf_.insert(pos_, cut);
  if (keep > 0) last_feed_ = now;
}

void InputDecoder::append_resumed(std::string_view text) {
  if (paste_.size() < opt_.paste_limit) paste_.append(text.substr(0, opt_.paste_limit - paste_.size()));
}

void InputDecoder::flush_resumed(bool more) {
  if (more && paste_.empty()) return;
  ready_.push_back(Paste{valid_text(std::move(paste_)), more});
  paste_.clear();
  if (!more) resumed_ = false;
}

bool InputDecoder::take_resumed(bool force) {
  const std::size_t size = buf_.size();
  while (pos_ < size) {
    const std::size_t esc = std::min(buf_.find(static_cast<char>(kEsc), pos_), size);
    append_resumed(std::string_view(buf_).substr(pos_, esc - pos_));
    pos_ = esc;
    if (pos_ >= size) break;
    if (std::string_view(buf_).substr(pos_).starts_with(seq::kPasteEnd)) {
      pos_ += seq::kPasteEnd.size();
      flush_resumed(false);
      return true;
    }
    if (pos_ + 1 >= size) {
      if (!force) return false;
      // Esc on its own, after its timeout: typed, and no paste sends it alone.
      flush_resumed(false);
      return true;
    }
    const auto b = static_cast<unsigned char>(buf_[pos_ + 1]);
    if (b != '[' && b != 'O') {
      append_resumed(std::string_view(buf_).substr(pos_, 1));  // a pasted Esc byte
      ++pos_;
      continue;
    }
    Item it = b == '[' ? parse_csi(pos_, force) : parse_ss3(pos_, force);
    if (it.need_more) return false;
    const auto* key = it.event ? std::get_if<KeyEvent>(&*it.event) : nullptr;
    // "Esc [" or "Esc O" that lead nowhere are the pasted bytes themselves.
    if (key && key->code == KeyCode::Char && key->mods == Mods(Mods::Alt) && (key->ch == U'[' || key->ch == U'O')) {
      append_resumed(std::string_view(buf_).substr(pos_, 1));
      ++pos_;
      continue;
    }
    if (key || it.paste_start) {
      // A key no paste carries, or another paste: this one has ended; the main parse reads it.
      flush_resumed(false);
      return true;
    }
    pos_ += it.len;
    if (it.skip != Skip::None) {
      skip_ = it.skip;
      return true;
    }
    if (it.event) {
      // A mouse or focus report: itself, with the text before it delivered first.
      flush_resumed(true);
      if (auto* m = std::get_if<MouseEvent>(&*it.event)) track_buttons(*m);
      ready_.push_back(std::move(*it.event));
    }
  }
  return false;
}

void InputDecoder::end_paste(std::size_t body_end, bool more) {
  if (body_end > opt_.paste_limit || paste_overflow_) {
    // Cut at the limit: a character split by the cut is left out rather than repaired.
    body_end = std::min(body_end, opt_.paste_limit);
    std::size_t lead = body_end;
    while (lead > 0 && body_end - lead < 3 && (static_cast<unsigned char>(paste_[lead - 1]) & 0xc0) == 0x80) --lead;
    if (lead > 0) {
      const auto b = static_cast<unsigned char>(paste_[lead - 1]);
      const std::size_t need = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
      if (body_end - (lead - 1) < need) body_end = lead - 1;
    }
  }
  paste_.resize(body_end);
  ready_.push_back(Paste{valid_text(std::move(paste_)), more});
  paste_.clear();
  paste_.shrink_to_fit();
  paste_tail_.clear();
  paste_scan_ = 0;
  paste_overflow_ = false;
  in_paste_ = false;
}

bool InputDecoder::skip_overlong(bool force) {
  while (pos_ < buf_.size()) {
    const auto c = static_cast<unsigned char>(buf_[pos_]);
    if (skip_ == Skip::Csi) {
      if (is_param(c) || is_intermediate(c)) {
        ++pos_;
        continue;
      }
      if (is_final(c)) ++pos_;
      skip_ = Skip::None;
      return true;
    }
    // A string sequence ends at BEL or ESC '\'; any other ESC starts something new.
    if (c == 0x07) {
      ++pos_;
      skip_ = Skip::None;
      return true;
    }
    if (c == kEsc) {
      if (pos_ + 1 >= buf_.size()) {
        if (!force) return false;
        ++pos_;
        skip_ = Skip::None;
        return true;
      }
      if (buf_[pos_ + 1] == '\\') pos_ += 2;
      skip_ = Skip::None;
      return true;
    }
    ++pos_;
  }
  if (force) skip_ = Skip::None;
  return force;
}

InputDecoder::Item InputDecoder::parse_one(std::size_t at, bool force, bool alt_prefix_allowed) const {
  const auto c = static_cast<unsigned char>(buf_[at]);
  if (c == kEsc) return parse_escape(at, force, alt_prefix_allowed);
  if (c < 0x20 || c == 0x7f) return Item::of(1, control_key(c));
  return parse_text(at, force);
}

InputDecoder::Item InputDecoder::parse_escape(std::size_t at, bool force, bool alt_prefix_allowed) const {
  if (at + 1 >= buf_.size()) return force ? Item::of(1, KeyEvent::key(KeyCode::Esc)) : Item::more();
  const auto b = static_cast<unsigned char>(buf_[at + 1]);
  if (alt_prefix_allowed) {
    switch (b) {
      case '[': return parse_csi(at, force);
      case 'O': return parse_ss3(at, force);
      case ']':
      case 'P':
      case '_': return parse_string_sequence(at, force);
      default: break;
    }
  } else if (b != kEsc) {
    // Inside "Esc Esc": the second Esc only combines with a full sequence after it.
    if (b == '[') return parse_csi(at, force);
    if (b == 'O') return parse_ss3(at, force);
    return Item::of(1, KeyEvent::key(KeyCode::Esc));
  }
  if (!alt_prefix_allowed) return Item::of(1, KeyEvent::key(KeyCode::Esc));
  // Esc followed by a key is that key with Alt.
  Item inner = parse_one(at + 1, force, false);
  if (inner.need_more) return inner;
  if (inner.event && std::holds_alternative<KeyEvent>(*inner.event) && !inner.paste_start && inner.skip == Skip::None) {
    auto k = std::get<KeyEvent>(*inner.event);
    k.mods |= Mods::Alt;
    return Item::of(1 + inner.len, k);
  }
  return Item::of(1, KeyEvent::key(KeyCode::Esc));
}

InputDecoder::Item InputDecoder::parse_csi(std::size_t at, bool force) const {
  const std::size_t size = buf_.size();
  std::size_t i = at + 2;
  if (i >= size) return force ? Item::of(2, KeyEvent::character(U'[', Mods::Alt)) : Item::more();
  if (buf_[i] == 'M') {
    // X10 mouse: three raw bytes follow.
    if (i + 3 >= size) return force ? Item::drop(size - at) : Item::more();
    auto m =
        detail::interpret_x10_mouse(static_cast<unsigned char>(buf_[i + 1]), static_cast<unsigned char>(buf_[i + 2]),
                                    static_cast<unsigned char>(buf_[i + 3]));
    if (!m) return Item::drop(i + 4 - at);
    return Item::of(i + 4 - at, *m);
  }
  const std::size_t params_start = i;
  std::size_t inter_start = std::string::npos;
  bool disordered = false;
  for (std::size_t j = i;; ++j) {
    if (j - at >= kMaxSequence) {
      Item it = Item::drop(j - at);
      it.skip = Skip::Csi;
      return it;
    }
    if (j >= size) return force ? Item::drop(size - at) : Item::more();
    const auto c = static_cast<unsigned char>(buf_[j]);
    if (is_param(c)) {
      // A parameter after an intermediate is out of order: still part of the sequence,
      // which is read to its end and dropped.
      if (inter_start != std::string::npos) disordered = true;
      continue;
    }
    if (is_intermediate(c)) {
      if (inter_start == std::string::npos) inter_start = j;
      continue;
    }
    // A control byte, Esc or a non-ASCII byte cannot be inside a sequence: the sequence
    // was cut short and what follows is parsed afresh.
    if (!is_final(c)) return Item::drop(j - at);
    if (disordered) return Item::drop(j + 1 - at);
    const std::size_t params_end = inter_start == std::string::npos ? j : inter_start;
    std::string_view all(buf_.data() + params_start, params_end - params_start);
    detail::CsiSequence s;
    if (!all.empty() && all.front() >= '<' && all.front() <= '?') {
      s.prefix = all.front();
      all.remove_prefix(1);
    }
    s.params = all;
    if (inter_start != std::string::npos)
      s.intermediates = std::string_view(buf_.data() + inter_start, j - inter_start);
    s.final = static_cast<char>(c);
    const std::size_t len = j + 1 - at;
    if (s.prefix == 0 && s.intermediates.empty() && s.final == '~') {
      if (s.params == "200") {
        Item it = Item::drop(len);
        it.paste_start = true;
        return it;
      }
      if (s.params == "201") return Item::drop(len);  // an end marker without a start
    }
    auto e = detail::interpret_csi(s);
    if (!e) return Item::drop(len);
    return Item::of(len, std::move(*e));
  }
}

InputDecoder::Item InputDecoder::parse_ss3(std::size_t at, bool force) const {
  const std::size_t size = buf_.size();
  const std::size_t i = at + 2;
  if (i >= size) return force ? Item::of(2, KeyEvent::character(U'O', Mods::Alt)) : Item::more();
  for (std::size_t j = i;; ++j) {
    if (j - at >= 16) return Item::drop(j - at);
    if (j >= size) return force ? Item::drop(size - at) : Item::more();
    const auto c = static_cast<unsigned char>(buf_[j]);
    if ((c >= '0' && c <= '9') || c == ';') continue;
    if (auto k = detail::interpret_ss3(std::string_view(buf_.data() + i, j - i), static_cast<char>(c)))
      return Item::of(j + 1 - at, *k);
    // Not a key we know: with nothing in between, it was Alt+O followed by something else.
    if (j == i) return Item::of(2, KeyEvent::character(U'O', Mods::Alt));
    return Item::drop(is_final(c) ? j + 1 - at : j - at);
  }
}

InputDecoder::Item InputDecoder::parse_string_sequence(std::size_t at, bool force) const {
  const std::size_t size = buf_.size();
  const std::size_t i = at + 2;
  if (i >= size) {
    if (!force) return Item::more();
    return Item::of(2, KeyEvent::character(static_cast<unsigned char>(buf_[at + 1]), Mods::Alt));
  }
  for (std::size_t j = i;; ++j) {
    if (j - at >= kMaxSequence) {
      Item it = Item::drop(j - at);
      it.skip = Skip::String;
      return it;
    }
    if (j >= size) return force ? Item::drop(size - at) : Item::more();
    const auto c = static_cast<unsigned char>(buf_[j]);
    if (c == 0x07) return Item::drop(j + 1 - at);
    if (c != kEsc) continue;
    if (j + 1 >= size) return force ? Item::drop(size - at) : Item::more();
    if (buf_[j + 1] == '\\') return Item::drop(j + 2 - at);
    return Item::drop(j - at);  // cut short by a new sequence
  }
}

InputDecoder::Item InputDecoder::parse_text(std::size_t at, bool force) const {
  const auto lead = static_cast<unsigned char>(buf_[at]);
  if (lead < 0x80) return Item::of(1, KeyEvent::character(lead));
  std::size_t n;
  if (lead >= 0xc2 && lead <= 0xdf) {
    n = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    n = 3;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    n = 4;
  } else {
    return Item::drop(1);
  }
  char32_t cp = lead & (n == 2 ? 0x1f : n == 3 ? 0x0f : 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    if (at + k >= buf_.size()) return force ? Item::drop(k) : Item::more();
    const auto b = static_cast<unsigned char>(buf_[at + k]);
    const bool ok = k == 1 ? second_byte_ok(lead, b) : (b >= 0x80 && b <= 0xbf);
    if (!ok) return Item::drop(k);  // the offending byte starts the next item
    cp = (cp << 6) | (b & 0x3f);
  }
  if (cp < 0xa0) return Item::drop(n);  // C1 controls are not keys
  return Item::of(n, KeyEvent::character(cp));
}

}  // namespace quor::term
