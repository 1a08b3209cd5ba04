#include "term/csi.h"

#include <array>

namespace quor::term::detail {
namespace {

// Numeric parameters: up to kMaxParams fields separated by ';', each with up to kMaxSub
// sub-fields separated by ':'. -1 marks an empty or missing value.
constexpr int kMaxParams = 8;
constexpr int kMaxSub = 4;

struct Params {
  std::array<std::array<long, kMaxSub>, kMaxParams> v;
  int count = 0;

  long get(int i, int sub = 0, long dflt = -1) const {
    if (i >= count) return dflt;
    return v[i][sub] < 0 ? dflt : v[i][sub];
  }
};

std::optional<Params> parse_params(std::string_view s) {
  Params p;
  for (auto& f : p.v) f.fill(-1);
  if (s.empty()) return p;
  int field = 0, sub = 0;
  p.count = 1;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      if (field < kMaxParams && sub < kMaxSub) {
        long& x = p.v[field][sub];
        if (x < 0) x = 0;
        if (x < 100000000) x = x * 10 + (c - '0');  // saturate: nonsense, but harmless
      }
    } else if (c == ';') {
      ++field;
      sub = 0;
      if (field < kMaxParams) p.count = field + 1;
    } else if (c == ':') {
      ++sub;
    } else {
      return std::nullopt;  // '<', '=', '>', '?' in the middle: not a sequence we read
    }
  }
  return p;
}

// The xterm modifier parameter: 1 + a bit set of Shift 1, Alt 2, Control 4, Super 8,
// Hyper 16, Meta 32 (Caps Lock 64 and Num Lock 128 are not modifiers here).
Mods decode_mods(long param) {
  if (param < 1) return {};
  const long b = param - 1;
  Mods m;
  if (b & 1) m |= Mods::Shift;
  if (b & 2) m |= Mods::Alt;
  if (b & 4) m |= Mods::Control;
  if (b & 8) m |= Mods::Super;
  if (b & 16) m |= Mods::Hyper;
  if (b & 32) m |= Mods::Meta;
  return m;
}

KeyKind decode_kind(long event) {
  if (event == 2) return KeyKind::Repeat;
  if (event == 3) return KeyKind::Release;
  return KeyKind::Press;
}

KeyEvent with_mods(KeyEvent k, const Params& p, int mods_field) {
  k.mods = decode_mods(p.get(mods_field, 0, 1));
  k.kind = decode_kind(p.get(mods_field, 1, 1));
  return k;
}

bool valid_scalar(long cp) {
  return cp >= 0x20 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) && !(cp >= 0x7F && cp < 0xA0);
}

// The key of a "CSI n ~" sequence.
std::optional<KeyEvent> tilde_key(long n) {
  switch (n) {
    case 1:
    case 7: return KeyEvent::key(KeyCode::Home);
    case 2: return KeyEvent::key(KeyCode::Insert);
    case 3: return KeyEvent::key(KeyCode::Delete);
    case 4:
    case 8: return KeyEvent::key(KeyCode::End);
    case 5: return KeyEvent::key(KeyCode::PageUp);
    case 6: return KeyEvent::key(KeyCode::PageDown);
    default: break;
  }
  // Function keys, numbered with gaps as the VT220 did.
  static constexpr int kF[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
  for (int i = 0; i < static_cast<int>(std::size(kF)); ++i)
    if (kF[i] == n) return KeyEvent::function(static_cast<std::uint8_t>(i + 1));
  return std::nullopt;
}

// A key number of the keyboard-enhancement protocol: a Unicode code point, a C0 key, or
// one of the functional keys in the private use area.
std::optional<KeyEvent> enhanced_key(long code) {
  switch (code) {
    case 13: return KeyEvent::key(KeyCode::Enter);
    case 9: return KeyEvent::key(KeyCode::Tab);
    case 8:
    case 127: return KeyEvent::key(KeyCode::Backspace);
    case 27: return KeyEvent::key(KeyCode::Esc);
    default: break;
  }
  if (code >= 57376 && code <= 57398) return KeyEvent::function(static_cast<std::uint8_t>(13 + code - 57376));
  if (code >= 57399 && code <= 57408) return KeyEvent::character(U'0' + static_cast<char32_t>(code - 57399));
  switch (code) {
    case 57409: return KeyEvent::character(U'.');
    case 57410: return KeyEvent::character(U'/');
    case 57411: return KeyEvent::character(U'*');
    case 57412: return KeyEvent::character(U'-');
    case 57413: return KeyEvent::character(U'+');
    case 57414: return KeyEvent::key(KeyCode::Enter);
    case 57415: return KeyEvent::character(U'=');
    case 57416: return KeyEvent::character(U',');
    case 57417: return KeyEvent::key(KeyCode::Left);
    case 57418: return KeyEvent::key(KeyCode::Right);
    case 57419: return KeyEvent::key(KeyCode::Up);
    case 57420: return KeyEvent::key(KeyCode::Down);
    case 57421: return KeyEvent::key(KeyCode::PageUp);
    case 57422: return KeyEvent::key(KeyCode::PageDown);
    case 57423: return KeyEvent::key(KeyCode::Home);
    case 57424: return KeyEvent::key(KeyCode::End);
    case 57425: return KeyEvent::key(KeyCode::Insert);
    case 57426: return KeyEvent::key(KeyCode::Delete);
    default: break;
  }
  if (code >= 0xE000 && code <= 0xF8FF) return KeyEvent::key(KeyCode::Other);  // lock, media, modifier keys
  if (!valid_scalar(code)) return std::nullopt;
  return KeyEvent::character(static_cast<char32_t>(code));
}

// "CSI code[:shifted[:base]] [; mods[:event] [; text]] u" and xterm's
// "CSI 27 ; mods ; code ~" (modifyOtherKeys), which carries the same information.
std::optional<Event> enhanced(long code, long shifted, const Params& p, int mods_field) {
  auto k = enhanced_key(code);
  if (!k) return std::nullopt;
  KeyEvent e = with_mods(*k, p, mods_field);
  if (e.code == KeyCode::Char && e.mods.has(Mods::Shift)) {
    if (shifted >= 0 && valid_scalar(shifted)) {
      e.ch = static_cast<char32_t>(shifted);
    } else if (e.ch >= U'a' && e.ch <= U'z') {
      e.ch = e.ch - U'a' + U'A';
    }
  }
  if (e.code == KeyCode::Tab && e.mods.has(Mods::Shift)) e.code = KeyCode::BackTab;
  return e;
}

MouseButton button_of(long low2) {
  switch (low2) {
    case 0: return MouseButton::Left;
    case 1: return MouseButton::Middle;
    case 2: return MouseButton::Right;
    default: return MouseButton::None;
  }
}

std::uint16_t cell_of(long one_based) {
  if (one_based < 1) return 0;
  if (one_based > 65536) return 65535;
  return static_cast<std::uint16_t>(one_based - 1);
}

// The button byte shared by the SGR, urxvt and X10 encodings. `release` is SGR's final
// 'm'; the older encodings say "released" with button 3 instead.
std::optional<MouseEvent> mouse(long cb, long x, long y, bool release) {
  if (cb < 0 || x < 0 || y < 0) return std::nullopt;
  if (cb & 128) return std::nullopt;  // buttons 8 to 11: nothing uses them
  MouseEvent m;
  m.column = cell_of(x);
  m.row = cell_of(y);
  // rxvt-unicode, until the first press, reports motion as "button minus one" (no button
  // pressed yet) plus the motion bit: 31 (63 in its own and the X10 encodings). Read by its
  // bits it would be a release with every modifier held.
  if (cb == 31) {
    m.kind = MouseKind::Moved;
    m.button = MouseButton::None;
    return m;
  }
  if (cb & 4) m.mods |= Mods::Shift;
  if (cb & 8) m.mods |= Mods::Alt;
  if (cb & 16) m.mods |= Mods::Control;
  const long low2 = cb & 3;
  // The motion bit wins over everything else: terminals differ in what they put beside it.
  // xterm sends 35 for a move with no button, 32 to 34 for a drag; rxvt-unicode sends the
  // last button pressed plus 32 whether or not it is still held, so 96 and 97 follow a wheel
  // notch and 32 follows a click. Whether this is a drag is decided by the decoder, which
  // knows the buttons held.
  if (cb & 32) {
    m.kind = MouseKind::Moved;
    m.button = (cb & 64) ? MouseButton::None : button_of(low2);
    return m;
  }
  if (cb & 64) {
    if (release) return std::nullopt;  // some terminals report wheel "releases"
    static constexpr MouseKind kWheel[] = {MouseKind::ScrollUp, MouseKind::ScrollDown, MouseKind::ScrollLeft,
                                           MouseKind::ScrollRight};
    m.kind = kWheel[low2];
    return m;
  }
  m.button = button_of(low2);
  m.kind = (release || low2 == 3) ? MouseKind::Up : MouseKind::Down;
  return m;
}

}  // namespace

std::optional<Event> interpret_csi(const CsiSequence& s) {
  if (!s.intermediates.empty()) return std::nullopt;
  auto parsed = parse_params(s.params);
  if (!parsed) return std::nullopt;
  const Params& p = *parsed;

  if (s.prefix == '<') {
    if ((s.final != 'M' && s.final != 'm') || p.count != 3) return std::nullopt;
    auto m = mouse(p.get(0), p.get(1), p.get(2), s.final == 'm');
    if (!m) return std::nullopt;
    return *m;
  }
  if (s.prefix != 0) return std::nullopt;  // replies to queries (device attributes etc.)

  switch (s.final) {
    case 'A': return with_mods(KeyEvent::key(KeyCode::Up), p, 1);
    case 'B': return with_mods(KeyEvent::key(KeyCode::Down), p, 1);
    case 'C': return with_mods(KeyEvent::key(KeyCode::Right), p, 1);
    case 'D': return with_mods(KeyEvent::key(KeyCode::Left), p, 1);
    case 'H': return with_mods(KeyEvent::key(KeyCode::Home), p, 1);
    case 'F': return with_mods(KeyEvent::key(KeyCode::End), p, 1);
    case 'P': return with_mods(KeyEvent::function(1), p, 1);
    case 'Q': return with_mods(KeyEvent::function(2), p, 1);
    case 'S': return with_mods(KeyEvent::function(4), p, 1);
    case 'R':
      // "CSI row ; col R" is a cursor position report; F3 has no first parameter or 1.
      if (p.get(0, 0, 1) != 1) return std::nullopt;
      return with_mods(KeyEvent::function(3), p, 1);
    case 'Z': {
      KeyEvent e = with_mods(KeyEvent::key(KeyCode::BackTab), p, 1);
      e.mods |= Mods::Shift;
      return e;
    }
    // rxvt's Shift+arrows.
    case 'a': return KeyEvent::key(KeyCode::Up, Mods::Shift);
    case 'b': return KeyEvent::key(KeyCode::Down, Mods::Shift);
    case 'c': return KeyEvent::key(KeyCode::Right, Mods::Shift);
    case 'd': return KeyEvent::key(KeyCode::Left, Mods::Shift);
    case 'I':
      if (p.count == 0) return FocusGained{};
      return std::nullopt;
    case 'O':
      if (p.count == 0) return FocusLost{};
      return std::nullopt;
    case 'M': {
      // urxvt: "CSI cb+32 ; x ; y M".
      if (p.count != 3 || p.get(0) < 32) return std::nullopt;
      auto m = mouse(p.get(0) - 32, p.get(1), p.get(2), false);
      if (!m) return std::nullopt;
      return *m;
    }
    case '~': {
      const long n = p.get(0);
      if (n == 27) return enhanced(p.get(2), -1, p, 1);
      auto k = tilde_key(n);
      if (!k) return std::nullopt;
      return with_mods(*k, p, 1);
    }
    case 'u': return enhanced(p.get(0), p.get(0, 1), p, 1);
    default: return std::nullopt;
  }
}

std::optional<KeyEvent> interpret_ss3(std::string_view params, char final) {
  auto parsed = parse_params(params);
  if (!parsed) return std::nullopt;
  // Some terminals put the modifier right after "ESC O" ("ESC O 5 A").
  const long mods_param = parsed->count >= 2 ? parsed->get(1, 0, 1) : parsed->get(0, 0, 1);
  KeyEvent k;
  switch (final) {
    case 'A': k = KeyEvent::key(KeyCode::Up); break;
    case 'B': k = KeyEvent::key(KeyCode::Down); break;
    case 'C': k = KeyEvent::key(KeyCode::Right); break;
    case 'D': k = KeyEvent::key(KeyCode::Left); break;
    case 'H': k = KeyEvent::key(KeyCode::Home); break;
    case 'F': k = KeyEvent::key(KeyCode::End); break;
    case 'P': k = KeyEvent::function(1); break;
    case 'Q': k = KeyEvent::function(2); break;
    case 'R': k = KeyEvent::function(3); break;
    case 'S': k = KeyEvent::function(4); break;
    case 'M': k = KeyEvent::key(KeyCode::Enter); break;
    case 'X': k = KeyEvent::character(U'='); break;
    default:
      // The application keypad: 'j'..'y' are * + , - . / 0..9.
      if (final >= 'j' && final <= 'y') {
        static constexpr char32_t kPad[] = U"*+,-./0123456789";
        k = KeyEvent::character(kPad[final - 'j']);
        break;
      }
      return std::nullopt;
  }
  k.mods = decode_mods(mods_param);
  return k;
}

std::optional<MouseEvent> interpret_x10_mouse(unsigned char cb, unsigned char cx, unsigned char cy) {
  if (cb < 32 || cx < 33 || cy < 33) return std::nullopt;
  return mouse(cb - 32, cx - 32, cy - 32, false);
}

}  // namespace quor::term::detail
