/*
 * Tests InputDecoder, which turns terminal input bytes into key, mouse, focus and paste events.
 * Bytes go in with feed(bytes, instant). Events come out of next(now), which also settles
 * sequences whose wait has run out. timeout_remaining(now) tells the input loop when to poll
 * again. check_table decodes every case once whole and once a byte at a time, so where a read
 * splits the input must never change the result. The timed tests drive a fake clock built on t0,
 * and other tests check memory bounds (pending_bytes, kMaxSequence, paste_limit) and random input.
 */
#include "term/input_decoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace quor::term {
namespace {

using namespace std::chrono_literals;

// A fixed instant; every time in these tests is an offset from it, and no real clock is read, so
// the timeouts behave the same on every run.
const Instant t0 = Instant{} + 1h;

// Feeds `bytes` in pieces of `chunk` bytes at one instant, then drains. When `settle` is
// set, time is moved past every timeout so that an incomplete tail is resolved too.
std::vector<Event> decode(std::string_view bytes, std::size_t chunk = 0, bool settle = true) {
  InputDecoder d;
  std::vector<Event> out;
  // A zero step would never move i forward. Empty input gets 1 so the step is nonzero for every
  // input.
  if (chunk == 0) chunk = bytes.size() ? bytes.size() : 1;
  // substr clamps at the end, so the last piece may be shorter: 5 bytes with chunk 2 go in as 2,
  // 2, 1. All pieces arrive at t0, so no wait can expire between them.
  for (std::size_t i = 0; i < bytes.size(); i += chunk) d.feed(bytes.substr(i, chunk), t0);
  while (auto e = d.next(t0)) out.push_back(*e);
  if (settle)
    while (auto e = d.next(t0 + 1s)) out.push_back(*e);
  return out;
}

// One-letter builders keep each table case on one line: K for a named key, C for a character, F
// for a numbered function key (narrowed to uint8_t).
KeyEvent K(KeyCode c, Mods m = {}) { return KeyEvent::key(c, m); }
KeyEvent C(char32_t ch, Mods m = {}) { return KeyEvent::character(ch, m); }
KeyEvent F(int n, Mods m = {}) { return KeyEvent::function(static_cast<std::uint8_t>(n), m); }
// Column and row here are 0-based, while the wire reports are 1-based: "\x1b[<0;10;5M" is expected
// as M(Down, Left, 9, 4).
MouseEvent M(MouseKind k, MouseButton b, int col, int row, Mods m = {}) {
  return MouseEvent{k, b, static_cast<std::uint16_t>(col), static_cast<std::uint16_t>(row), m};
}

constexpr auto Shift = Mods::Shift;
constexpr auto Ctrl = Mods::Control;
constexpr auto Alt = Mods::Alt;

// One table row: name is shown through SCOPED_TRACE on failure, and want is the whole event list
// in order, so an extra or missing event fails the case.
struct Case {
  const char* name;
  std::string bytes;
  std::vector<Event> want;
};

// Both passes use the default settle, so a trailing Esc or an unfinished sequence is resolved the
// same way in each.
void check_table(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.bytes), c.want);
    // The same bytes one at a time must decode the same way (reads split anywhere).
    EXPECT_EQ(decode(c.bytes, 1), c.want) << "fed one byte at a time";
  }
}

// C0 bytes 0x01 to 0x1a map to Ctrl plus a lowercase letter (0x03 is Ctrl+c). CR is Enter, LF is
// Ctrl+J, both BS and DEL are Backspace, and NUL is its own Null key.
TEST(InputDecoder, TextAndControlKeys) {
  check_table({
      {"ascii", "ab", {C('a'), C('b')}},
      {"uppercase keeps the character", "D", {C('D')}},
      {"two-byte utf-8", "é", {C(U'é')}},
      {"three-byte utf-8", "中", {C(U'中')}},
      {"four-byte utf-8", "😀x", {C(U'😀'), C('x')}},
      {"CR is Enter", "\r", {K(KeyCode::Enter)}},
      {"LF is Ctrl+J, not Enter", "\n", {C('j', Ctrl)}},
      {"Alt+LF", "\x1b\n", {C('j', Ctrl | Alt)}},
      {"tab", "\t", {K(KeyCode::Tab)}},
      {"DEL is Backspace", "\x7f", {K(KeyCode::Backspace)}},
      {"BS is Backspace", "\x08", {K(KeyCode::Backspace)}},
      {"Ctrl+A", "\x01", {C('a', Ctrl)}},
      {"Ctrl+C", "\x03", {C('c', Ctrl)}},
      {"Ctrl+Z", "\x1a", {C('z', Ctrl)}},
      {"Ctrl+Space is Null", std::string(1, '\0'), {K(KeyCode::Null)}},
      {"Ctrl+backslash", "\x1c", {C('\\', Ctrl)}},
      {"space", " ", {C(' ')}},
  });
}

// The xterm modifier parameter is the bit set plus one, with Shift 1, Alt 2, Ctrl 4 and Super 8.
// So 5 is Ctrl, 6 is Shift|Ctrl, and 16 is all four. Home and End each have four spellings: [1~
// and [7~ are Home, [4~ and [8~ are End.
TEST(InputDecoder, CursorAndEditingKeysInEveryForm) {
  check_table({
      {"CSI arrows",
       "\x1b[A\x1b[B\x1b[C\x1b[D",
       {K(KeyCode::Up), K(KeyCode::Down), K(KeyCode::Right), K(KeyCode::Left)}},
      {"SS3 arrows",
       "\x1bOA\x1bOB\x1bOC\x1bOD",
       {K(KeyCode::Up), K(KeyCode::Down), K(KeyCode::Right), K(KeyCode::Left)}},
      {"Home/End CSI and SS3",
       "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {K(KeyCode::Home), K(KeyCode::End), K(KeyCode::Home), K(KeyCode::End), K(KeyCode::Home), K(KeyCode::End),
        K(KeyCode::Home), K(KeyCode::End)}},
      {"Insert Delete PageUp PageDown",
       "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {K(KeyCode::Insert), K(KeyCode::Delete), K(KeyCode::PageUp), K(KeyCode::PageDown)}},
      {"Shift+Tab", "\x1b[Z", {K(KeyCode::BackTab, Shift)}},
      {"Ctrl+Up", "\x1b[1;5A", {K(KeyCode::Up, Ctrl)}},
      {"Shift+Down", "\x1b[1;2B", {K(KeyCode::Down, Shift)}},
      {"Alt+Right", "\x1b[1;3C", {K(KeyCode::Right, Alt)}},
      {"Ctrl+Shift+Left", "\x1b[1;6D", {K(KeyCode::Left, Shift | Ctrl)}},
      {"Ctrl+Alt+Shift+Super+Home", "\x1b[1;16H", {K(KeyCode::Home, Shift | Alt | Ctrl | Mods::Super)}},
      {"Shift+Delete", "\x1b[3;2~", {K(KeyCode::Delete, Shift)}},
      {"Ctrl+PageDown", "\x1b[6;5~", {K(KeyCode::PageDown, Ctrl)}},
      {"rxvt Shift+Up", "\x1b[a", {K(KeyCode::Up, Shift)}},
      {"keypad Enter", "\x1bOM", {K(KeyCode::Enter)}},
  });
}

// F1 to F4 use finals P, Q, R, S in both SS3 and CSI form. F5 to F12 use tilde codes that skip 16
// and 22. In "\x1bO5P" the modifier digit sits right after O: 5 means Ctrl, as in the CSI form.
TEST(InputDecoder, FunctionKeys) {
  check_table({
      {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {F(1), F(2), F(3), F(4)}},
      {"F1-F4 CSI with modifiers",
       "\x1b[1;2P\x1b[1;5Q\x1b[1;3R\x1b[1;2S",
       {F(1, Shift), F(2, Ctrl), F(3, Alt), F(4, Shift)}},
      {"F5-F12",
       "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {F(5), F(6), F(7), F(8), F(9), F(10), F(11), F(12)}},
      {"Shift+F5", "\x1b[15;2~", {F(5, Shift)}},
      {"Ctrl+F12", "\x1b[24;5~", {F(12, Ctrl)}},
      {"SS3 with modifier digit", "\x1bO5P", {F(1, Ctrl)}},
      // A cursor position report looks like F3 but has a row number; it is no key.
      {"cursor report is dropped", "\x1b[12;40Rx", {C('x')}},
  });
}

// The form is code[:shifted[:base]];mods[:event]u. "100:68;2" is 'd' with shifted key 'D' and
// Shift. "97;65u" has only the caps-lock bit (64) set and yields no modifier. 55296 is the first
// surrogate and 1114112 is one past the last code point, so both are dropped. "27;5;105~" carries
// Ctrl and code 105, 'i'.
TEST(InputDecoder, KeyboardEnhancementForm) {
  check_table({
      {"plain letter", "\x1b[97u", {C('a')}},
      {"Ctrl+C", "\x1b[99;5u", {C('c', Ctrl)}},
      {"Shift+d uses the shifted key", "\x1b[100:68;2u", {C('D', Shift)}},
      {"Ctrl+Shift+d", "\x1b[100:68;6u", {C('D', Shift | Ctrl)}},
      {"shifted key absent: letter uppercased", "\x1b[100;2u", {C('D', Shift)}},
      {"alternate base layout ignored", "\x1b[1089::99;5u", {C(U'с', Ctrl)}},
      {"shifted symbol", "\x1b[49:33;2u", {C('!', Shift)}},
      {"Alt+x", "\x1b[120;3u", {C('x', Alt)}},
      {"repeat", "\x1b[97;1:2u", {C('a').with_kind(KeyKind::Repeat)}},
      {"release", "\x1b[97;1:3u", {C('a').with_kind(KeyKind::Release)}},
      {"Enter", "\x1b[13u", {K(KeyCode::Enter)}},
      {"Shift+Enter", "\x1b[13;2u", {K(KeyCode::Enter, Shift)}},
      {"Tab", "\x1b[9u", {K(KeyCode::Tab)}},
      {"Shift+Tab", "\x1b[9;2u", {K(KeyCode::BackTab, Shift)}},
      {"Backspace", "\x1b[127u", {K(KeyCode::Backspace)}},
      {"Ctrl+Backspace", "\x1b[127;5u", {K(KeyCode::Backspace, Ctrl)}},
      {"Esc", "\x1b[27u", {K(KeyCode::Esc)}},
      {"Ctrl+Space", "\x1b[32;5u", {C(' ', Ctrl)}},
      {"arrow release", "\x1b[1;5:3A", {K(KeyCode::Up, Ctrl).with_kind(KeyKind::Release)}},
      {"tilde key repeat", "\x1b[3;1:2~", {K(KeyCode::Delete).with_kind(KeyKind::Repeat)}},
      {"caps lock bit is no modifier", "\x1b[97;65u", {C('a')}},
      {"keypad digit", "\x1b[57400u", {C('1')}},
      {"F13", "\x1b[57376u", {F(13)}},
      {"modifier-only key is Other", "\x1b[57441;2u", {K(KeyCode::Other, Shift)}},
      {"modifyOtherKeys form", "\x1b[27;5;105~", {C('i', Ctrl)}},
      {"surrogate code point dropped", "\x1b[55296uz", {C('z')}},
      {"out of range code point dropped", "\x1b[1114112uz", {C('z')}},
  });
}

// An Esc followed at once by a key or sequence makes that key Alt. A mouse report after an Esc
// does not take the Alt; the Esc stays a key of its own. An Esc [ or Esc O left unfinished settles
// into Alt plus that letter.
TEST(InputDecoder, EscapeAndAlt) {
  check_table({
      {"Esc then key in one read is Alt", "\x1bx", {C('x', Alt)}},
      {"Alt+uppercase",
       "\x1b"
       "D",
       {C('D', Alt)}},
      {"Alt+Backspace", "\x1b\x7f", {K(KeyCode::Backspace, Alt)}},
      {"Alt+Enter", "\x1b\r", {K(KeyCode::Enter, Alt)}},
      {"Ctrl+Alt+a", "\x1b\x01", {C('a', Ctrl | Alt)}},
      {"Alt+utf-8", "\x1bé", {C(U'é', Alt)}},
      {"Alt+Up (Esc prefix on a sequence)", "\x1b\x1b[A", {K(KeyCode::Up, Alt)}},
      {"Esc Esc is Alt+Esc", "\x1b\x1b", {K(KeyCode::Esc, Alt)}},
      {"lone Esc after timeout", "\x1b", {K(KeyCode::Esc)}},
      {"Esc [ alone is Alt+[", "\x1b[", {C('[', Alt)}},
      {"Esc O alone is Alt+O", "\x1bO", {C('O', Alt)}},
      {"Esc O then unknown is Alt+O and the key", "\x1bOa", {C('O', Alt), C('a')}},
      {"Esc ] alone is Alt+]", "\x1b]", {C(']', Alt)}},
      {"Esc before a mouse report stays Esc",
       "\x1b\x1b[<0;1;1M",
       {K(KeyCode::Esc), M(MouseKind::Down, MouseButton::Left, 0, 0)}},
  });
}

// The Esc wait is 25 ms from the instant of the feed. The bound is inclusive: at 24 ms nothing
// comes out, and at exactly 25 ms Esc does. timeout_remaining counts down (25 ms at t0, 15 ms at
// t0+10ms) and becomes nullopt once nothing is waiting.
TEST(InputDecoder, LoneEscIsDecidedByTime) {
  InputDecoder d;
  d.feed("\x1b", t0);
  EXPECT_EQ(d.next(t0), std::nullopt);
  EXPECT_EQ(d.timeout_remaining(t0), Duration(25ms));
  EXPECT_EQ(d.timeout_remaining(t0 + 10ms), Duration(15ms));
  EXPECT_EQ(d.next(t0 + 24ms), std::nullopt);
  EXPECT_EQ(d.next(t0 + 25ms), Event(K(KeyCode::Esc)));
  EXPECT_EQ(d.timeout_remaining(t0 + 25ms), std::nullopt);
  EXPECT_EQ(d.next(t0 + 1s), std::nullopt);

  // A key arriving within the timeout makes Alt+key.
  d.feed("\x1b", t0);
  // At 20 ms the 'j' arrives within the 25 ms wait, so the two bytes join into Alt+j.
  d.feed("j", t0 + 20ms);
  EXPECT_EQ(d.next(t0 + 20ms), Event(C('j', Alt)));

  // A key arriving after the timeout: Esc, then the key, even if next() was not called
  // in between.
  d.feed("\x1b", t0 + 1s);
  // The 'j' comes 40 ms after the Esc. The decoder judges by the feed instants, not by when next()
  // is called, so Esc still comes out first and then a plain j.
  d.feed("j", t0 + 1s + 40ms);
  EXPECT_EQ(d.next(t0 + 1s + 40ms), Event(K(KeyCode::Esc)));
  EXPECT_EQ(d.next(t0 + 1s + 40ms), Event(C('j')));
  EXPECT_EQ(d.timeout_remaining(t0 + 2s), std::nullopt);
}

// An unfinished CSI waits 100 ms, longer than a lone Esc. At 30 ms it is still pending, and the
// rest arriving at 60 ms completes Ctrl+Up.
TEST(InputDecoder, PartialSequenceWaitsLongerThanEscThenIsDropped) {
  InputDecoder d;
  d.feed("\x1b[1;5", t0);
  EXPECT_EQ(d.next(t0 + 30ms), std::nullopt);  // still under way at the Esc timeout
  d.feed("A", t0 + 60ms);                      // the rest of a slow read
  EXPECT_EQ(d.next(t0 + 60ms), Event(K(KeyCode::Up, Ctrl)));

  d.feed("\x1b[1;5", t0 + 1s);
  EXPECT_EQ(d.timeout_remaining(t0 + 1s), Duration(100ms));
  // At exactly 100 ms the sequence is thrown away whole, rather than being turned into Alt+[ plus
  // digits, and pending_bytes drops to zero.
  EXPECT_EQ(d.next(t0 + 1s + 100ms), std::nullopt);  // dropped, nothing emitted
  EXPECT_EQ(d.pending_bytes(), 0u);
  d.feed("q", t0 + 2s);
  EXPECT_EQ(d.next(t0 + 2s), Event(C('q')));
}

// Every case ends with a real key that must come through. The bad UTF-8 forms are an invalid lead,
// stray continuation bytes, a cut character, an overlong form, an encoded surrogate, and a C1
// control (U+0085). A CR that cuts a CSI is decoded as Enter. A second CSI cutting the first is
// decoded while the first is dropped. A parameter too large for an integer drops its sequence.
TEST(InputDecoder, MalformedOrTruncatedInputNeverSwallowsTheNextKey) {
  check_table({
      {"invalid utf-8 lead",
       "\xff"
       "a",
       {C('a')}},
      {"lone continuation bytes",
       "\x80\xbf"
       "a",
       {C('a')}},
      {"truncated utf-8 then ascii",
       "\xe4\xb8"
       "a",
       {C('a')}},
      {"overlong encoding",
       "\xc0\xaf"
       "a",
       {C('a')}},
      {"utf-8 surrogate",
       "\xed\xa0\x80"
       "a",
       {C('a')}},
      {"CSI cut by a control byte", "\x1b[1;\rx", {K(KeyCode::Enter), C('x')}},
      {"CSI cut by another CSI", "\x1b[1;5\x1b[B", {K(KeyCode::Down)}},
      {"unknown CSI dropped whole", "\x1b[?1;2cq", {C('q')}},
      {"unknown CSI final dropped whole", "\x1b[5xq", {C('q')}},
      {"CSI with intermediates dropped", "\x1b[2 qq", {C('q')}},
      {"parameter after intermediate dropped whole", "\x1b[<-1;2;3Mq", {C('q')}},
      {"SGR mouse with too few fields", "\x1b[<0;5Mq", {C('q')}},
      {"urxvt mouse with bad button", "\x1b[5;1;1Mq", {C('q')}},
      {"OSC reply (BEL) dropped", "\x1b]11;rgb:0000/0000/0000\aq", {C('q')}},
      {"OSC reply (ST) dropped", "\x1b]11;rgb:ffff/ffff/ffff\x1b\\q", {C('q')}},
      {"OSC cut by a CSI", "\x1b]11;rgb:00\x1b[A", {K(KeyCode::Up)}},
      {"DCS dropped", "\x1bP1$r0m\x1b\\q", {C('q')}},
      {"stray paste end dropped", "\x1b[201~q", {C('q')}},
      {"C1 control in utf-8 dropped", "\xc2\x85q", {C('q')}},
      {"empty CSI u dropped", "\x1b[uq", {C('q')}},
      {"huge parameter", "\x1b[99999999999999999999~q", {C('q')}},
  });
}

// Each prefix is cut short, and the next key comes 500 ms later, past the waits above. Only the
// last event is checked, because what the prefix itself becomes (nothing, Alt+[, Alt+O) differs
// from case to case.
TEST(InputDecoder, TruncatedSequenceThenKeyLaterStillArrives) {
  // The terminal (or a slow link) cut a sequence short; the user's next key comes later.
  for (std::string truncated : {"\x1b[", "\x1b[1;", "\x1b[<0;12", "\x1b]11;rgb:", "\x1bO", "\xe4\xb8"}) {
    SCOPED_TRACE(testing::PrintToString(truncated));
    InputDecoder d;
    d.feed(truncated, t0);
    d.feed("x", t0 + 500ms);
    std::vector<Event> got;
    while (auto e = d.next(t0 + 500ms)) got.push_back(*e);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), Event(C('x')));
  }
}

// 64 feeds of 4096 digits go into one CSI, 262144 bytes in all, yet pending_bytes stays within
// kMaxSequence after each feed.
TEST(InputDecoder, OverlongSequencesAreAbandonedWithBoundedMemory) {
  InputDecoder d;
  d.feed("\x1b[", t0);
  const std::string digits(4096, '1');
  for (int i = 0; i < 64; ++i) {
    d.feed(digits, t0);
    EXPECT_LE(d.pending_bytes(), InputDecoder::kMaxSequence);
  }
  // Though its bytes were discarded, the abandoned sequence is still tracked to its final '~'. So
  // its tail never comes out as characters, and only z follows.
  d.feed("~z", t0);  // the end of the abandoned sequence, then a key
  EXPECT_EQ(d.next(t0), Event(C('z')));
  EXPECT_EQ(d.next(t0), std::nullopt);

  // The same holds for an OSC string: it stays bounded until its BEL, and the CR after it decodes
  // as Enter.
  InputDecoder s;
  s.feed("\x1b]", t0);
  for (int i = 0; i < 64; ++i) {
    s.feed(std::string(4096, 'x'), t0);
    EXPECT_LE(s.pending_bytes(), InputDecoder::kMaxSequence);
  }
  s.feed("\a\r", t0);
  EXPECT_EQ(s.next(t0), Event(K(KeyCode::Enter)));
}

// In SGR reports, the low bits pick the button (0, 1, 2), then 4 is Shift, 8 Alt, 16 Ctrl, 32
// motion, and 64 to 67 the wheel. M is a press and m a release. Coordinates clamp to 0..65535, so
// 99999 gives 65535 and row 0 gives 0. The urxvt form adds 32 to the code: 32 is a left press, 35
// a release with no button, and 113 (32+64+1+16) is Ctrl+wheel down. In X10 each byte is the value
// plus 32: " #!" is button 0, column 3, row 1.
TEST(InputDecoder, Mouse) {
  using MK = MouseKind;
  using MB = MouseButton;
  check_table({
      {"SGR left press and release",
       "\x1b[<0;10;5M\x1b[<0;10;5m",
       {M(MK::Down, MB::Left, 9, 4), M(MK::Up, MB::Left, 9, 4)}},
      {"SGR middle and right",
       "\x1b[<1;1;1M\x1b[<2;3;4M",
       {M(MK::Down, MB::Middle, 0, 0), M(MK::Down, MB::Right, 2, 3)}},
      {"SGR right release", "\x1b[<2;3;4m", {M(MK::Up, MB::Right, 2, 3)}},
      {"SGR drag with left",
       "\x1b[<0;20;7M\x1b[<32;21;7M",
       {M(MK::Down, MB::Left, 19, 6), M(MK::Drag, MB::Left, 20, 6)}},
      {"SGR drag with right",
       "\x1b[<2;20;7M\x1b[<34;21;7M",
       {M(MK::Down, MB::Right, 19, 6), M(MK::Drag, MB::Right, 20, 6)}},
      {"SGR motion without button", "\x1b[<35;2;3M", {M(MK::Moved, MB::None, 1, 2)}},
      {"SGR wheel up/down/left/right",
       "\x1b[<64;5;5M\x1b[<65;5;5M\x1b[<66;5;5M\x1b[<67;5;5M",
       {M(MK::ScrollUp, MB::None, 4, 4), M(MK::ScrollDown, MB::None, 4, 4), M(MK::ScrollLeft, MB::None, 4, 4),
        M(MK::ScrollRight, MB::None, 4, 4)}},
      {"SGR shift+wheel", "\x1b[<69;5;5M", {M(MK::ScrollDown, MB::None, 4, 4, Shift)}},
      {"SGR modifiers",
       "\x1b[<4;1;1M\x1b[<8;1;1M\x1b[<16;1;1M\x1b[<28;1;1M",
       {M(MK::Down, MB::Left, 0, 0, Shift), M(MK::Down, MB::Left, 0, 0, Alt), M(MK::Down, MB::Left, 0, 0, Ctrl),
        M(MK::Down, MB::Left, 0, 0, Shift | Alt | Ctrl)}},
      {"SGR large coordinates", "\x1b[<0;300;200M", {M(MK::Down, MB::Left, 299, 199)}},
      {"SGR coordinates clamp", "\x1b[<0;99999;0M", {M(MK::Down, MB::Left, 65535, 0)}},
      {"SGR wheel release ignored", "\x1b[<64;5;5mq", {C('q')}},
      {"urxvt press", "\x1b[32;10;5M", {M(MK::Down, MB::Left, 9, 4)}},
      {"urxvt release", "\x1b[35;10;5M", {M(MK::Up, MB::None, 9, 4)}},
      {"urxvt drag", "\x1b[32;10;5M\x1b[64;11;5M", {M(MK::Down, MB::Left, 9, 4), M(MK::Drag, MB::Left, 10, 4)}},
      {"urxvt wheel with ctrl", "\x1b[113;1;1M", {M(MK::ScrollDown, MB::None, 0, 0, Ctrl)}},
      {"urxvt motion", "\x1b[67;4;4M", {M(MK::Moved, MB::None, 3, 3)}},
      {"X10 press", "\x1b[M #!", {M(MK::Down, MB::Left, 2, 0)}},
  });
}

// The decoder tracks the held button from its own Down and Up events. A motion code is a Drag only
// while that button is held, and otherwise a Moved with no button. 96 and 97 are a wheel code plus
// 32. A wheel notch does not clear the held left button. In X10 "?&%" is 31, 6, 5 after
// subtracting 32, so 0-based (5, 4).
TEST(InputDecoder, MotionIsAMoveUnlessAButtonIsHeld) {
  // rxvt-unicode reports motion as the last button pressed plus 32, whether or not it is still
  // held: after a wheel notch that is 96 or 97, after a click 32.
  using MK = MouseKind;
  using MB = MouseButton;
  check_table({
      {"wheel up", "\x1b[<64;5;5M", {M(MK::ScrollUp, MB::None, 4, 4)}},
      {"wheel down", "\x1b[<65;5;5M", {M(MK::ScrollDown, MB::None, 4, 4)}},
      {"motion after a wheel up", "\x1b[<96;6;5M", {M(MK::Moved, MB::None, 5, 4)}},
      {"motion after a wheel down",
       "\x1b[<64;5;5M\x1b[<97;6;5M\x1b[<97;7;5M",
       {M(MK::ScrollUp, MB::None, 4, 4), M(MK::Moved, MB::None, 5, 4), M(MK::Moved, MB::None, 6, 4)}},
      {"motion with no button", "\x1b[<35;6;5M", {M(MK::Moved, MB::None, 5, 4)}},
      {"motion naming the left button, none held", "\x1b[<32;6;5M", {M(MK::Moved, MB::None, 5, 4)}},
      {"held left button drags",
       "\x1b[<0;5;5M\x1b[<32;6;5M",
       {M(MK::Down, MB::Left, 4, 4), M(MK::Drag, MB::Left, 5, 4)}},
      {"released left button moves",
       "\x1b[<0;5;5M\x1b[<0;5;5m\x1b[<32;6;5M",
       {M(MK::Down, MB::Left, 4, 4), M(MK::Up, MB::Left, 4, 4), M(MK::Moved, MB::None, 5, 4)}},
      {"a wheel notch while dragging keeps the drag",
       "\x1b[<0;5;5M\x1b[<65;5;5M\x1b[<97;6;5M",
       {M(MK::Down, MB::Left, 4, 4), M(MK::ScrollDown, MB::None, 4, 4), M(MK::Drag, MB::Left, 5, 4)}},
      {"urxvt encoding: motion after a wheel", "\x1b[129;6;5M", {M(MK::Moved, MB::None, 5, 4)}},
      // Before its first press rxvt-unicode sends motion as 31 (button "minus one", plus 32).
      {"motion before any press, SGR", "\x1b[<31;6;5M", {M(MK::Moved, MB::None, 5, 4)}},
      {"motion before any press, urxvt encoding", "\x1b[63;6;5M", {M(MK::Moved, MB::None, 5, 4)}},
      {"motion before any press, X10 encoding", "\x1b[M?&%", {M(MK::Moved, MB::None, 5, 4)}},
      {"motion with no button, X10 encoding", "\x1b[MC&%", {M(MK::Moved, MB::None, 5, 4)}},
      {"urxvt encoding: release without a button ends the drag",
       "\x1b[32;5;5M\x1b[35;5;5M\x1b[64;6;5M",
       {M(MK::Down, MB::Left, 4, 4), M(MK::Up, MB::None, 4, 4), M(MK::Moved, MB::None, 5, 4)}},
  });
}

TEST(InputDecoder, FocusEvents) { check_table({{"in and out", "\x1b[I\x1b[O", {FocusGained{}, FocusLost{}}}}); }

// The body between ESC[200~ and ESC[201~ is raw bytes: escapes, CR LF and even a partial marker
// ("\x1b[20") stay text. Invalid UTF-8 in the body is replaced by U+FFFD (ef bf bd).
TEST(InputDecoder, BracketedPaste) {
  check_table({
      {"simple", "\x1b[200~hello\x1b[201~", {Paste{"hello"}}},
      {"empty", "\x1b[200~\x1b[201~", {Paste{""}}},
      {"raw body with escapes and newlines",
       "\x1b[200~a\x1b[Ab\r\nc\x1b\x1b[20\x1b[201~x",
       {Paste{"a\x1b[Ab\r\nc\x1b\x1b[20"}, C('x')}},
      {"keys around", "q\x1b[200~/tmp/a b\x1b[201~\x1b[B", {C('q'), Paste{"/tmp/a b"}, K(KeyCode::Down)}},
      {"invalid utf-8 repaired",
       "\x1b[200~a\xff"
       "b\x1b[201~",
       {Paste{"a\xef\xbf\xbd"
              "b"}}},
      {"two pastes", "\x1b[200~1\x1b[201~\x1b[200~2\x1b[201~", {Paste{"1"}, Paste{"2"}}},
  });
}

// The body passes 1 MiB and repeats an arrow sequence, a two-byte character and a newline. It is
// fed in steps of 1, 3, 5, 4093 bytes and whole.
TEST(InputDecoder, PasteSplitAcrossManyReadsAndLarge) {
  std::string body;
  for (int i = 0; body.size() < (1u << 20); ++i) body += "line " + std::to_string(i) + " \x1b[A é\n";
  const std::string bytes = "\x1b[200~" + body + "\x1b[201~z";
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{5}, std::size_t{4093}, bytes.size()}) {
    SCOPED_TRACE(chunk);
    InputDecoder d;
    std::vector<Event> got;
    Instant now = t0;
    for (std::size_t i = 0; i < bytes.size(); i += chunk) {
      // Slow reads inside the body (each well within the idle timeout): the paste still
      // only ends at its marker.
      if (d.in_paste()) now += 200ms;
      d.feed(std::string_view(bytes).substr(i, chunk), now);
      // Right after each feed the full paste_timeout is left: every read restarts the idle wait.
      if (d.in_paste()) { EXPECT_EQ(d.timeout_remaining(now), DecoderOptions{}.paste_timeout); }
      while (auto e = d.next(now)) got.push_back(std::move(*e));
    }
    // Exactly two events: the long, slow paste is never split into partial deliveries.
    ASSERT_EQ(got.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<Paste>(got[0]));
    EXPECT_TRUE(std::get<Paste>(got[0]).text == body);
    EXPECT_EQ(got[1], Event(C('z')));
  }
}

// Feeds (instant, bytes) steps and drains at each instant; then drains at `end`.
std::vector<Event> run_steps(InputDecoder& d, const std::vector<std::pair<Duration, std::string>>& steps,
                             Duration end) {
  std::vector<Event> got;
  for (const auto& [at, bytes] : steps) {
    // An empty string means a poll at that instant without new bytes; this is how a case lets the
    // paste go quiet without feeding anything.
    if (!bytes.empty()) d.feed(bytes, t0 + at);
    while (auto e = d.next(t0 + at)) got.push_back(std::move(*e));
  }
  while (auto e = d.next(t0 + end)) got.push_back(std::move(*e));
  return got;
}

// A paste that goes quiet before its end marker: its text so far is delivered, and what
// follows is still the paste's (never keys) until the marker or a key no paste carries.
TEST(InputDecoder, APasteThatGoesQuietKeepsItsRestAsText) {
  const Duration idle = DecoderOptions{}.paste_timeout;
  // more(text) builds a Paste with its second field true, the form expected for text delivered
  // while the paste is still open; the final piece leaves it false.
  const auto more = [](std::string text) { return Paste{std::move(text), true}; };
  struct Case {
    const char* name;
    std::vector<std::pair<Duration, std::string>> steps;
    Duration end;
    std::vector<Event> want;
    // Whether in_paste() must still hold after the last step.
    bool open_after = false;
  };
  const std::vector<Case> cases = {
      {"the rest after a pause is text up to the end marker",
       {{0ms, "\x1b[200~x"}, {idle + 300ms, "y\x1b[201~"}},
       idle + 300ms,
       {more("x"), Paste{"y"}}},
      {"keys a prompt would take stay text: y, Enter, ^S, d",
       {{0ms, "\x1b[200~a"},
        {idle, ""},
        {idle + 300ms,
         "y\r\x13"
         "d"},
        {idle + 400ms, "y\x1b[201~q"}},
       idle + 400ms,
       {more("a"),
        Paste{"y\r\x13"
              "dy"},
        C('q')}},
      {"a key no paste carries ends it, and is a key",
       {{0ms, "\x1b[200~abc"}, {idle + 5ms, "3q\x1b[Aj"}},
       idle + 5ms,
       {more("abc"), Paste{"3q"}, K(KeyCode::Up), C('j')}},
      {"a key of the keyboard protocol ends it",
       {{0ms, "\x1b[200~a"}, {idle, "b\x1b[115;5uy"}},
       idle,
       {more("a"), Paste{"b"}, C('s', Ctrl), C('y')}},
      {"so does Esc on its own",
       {{0ms, "\x1b[200~a"}, {idle, "b\x1b"}},
       idle + 100ms,
       {more("a"), Paste{"b"}, K(KeyCode::Esc)}},
      {"a pasted Esc byte followed by text stays text",
       {{0ms, "\x1b[200~a"}, {idle, "\x1bx\x1b[201~"}},
       idle,
       {more("a"), Paste{"\x1bx"}}},
      {"going quiet again delivers the rest so far, still open",
       {{0ms, "\x1b[200~a"}, {idle, "b"}, {2 * idle, ""}, {2 * idle + 1ms, "c\x1b[201~z"}},
       2 * idle + 1ms,
       {more("a"), more("b"), Paste{"c"}, C('z')}},
      {"still open with nothing more", {{0ms, "\x1b[200~a"}, {idle, "b"}}, idle + 500ms, {more("a")}, true},
      {"a mouse report passes through without ending it",
       {{0ms, "\x1b[200~a"}, {idle, "b\x1b[<35;3;4Mc"}, {idle + 1ms, "d\x1b[201~"}},
       idle + 1ms,
       {more("a"), more("b"), M(MouseKind::Moved, MouseButton::None, 2, 3), Paste{"cd"}}},
      {"another paste ends it",
       {{0ms, "\x1b[200~a"}, {idle, "b\x1b[200~c\x1b[201~"}},
       idle,
       {more("a"), Paste{"b"}, Paste{"c"}}},
      {"an end marker cut by the pause is still found",
       {{0ms, "\x1b[200~ab\x1b[20"}, {idle, ""}, {idle + 50ms, "1~z"}},
       idle + 50ms,
       {more("ab"), Paste{""}, C('z')}},
      {"keys read after the wait without a poll in between",
       {{0ms, "x\x1b[200~/tmp/a"}, {idle + 1ms, "\x1b[B"}},
       idle + 1ms,
       {C('x'), more("/tmp/a"), Paste{""}, K(KeyCode::Down)}},
      {"each read restarts the wait",
       {{0ms, "\x1b[200~ab"}, {idle - 1ms, "cd"}, {2 * idle - 2ms, ""}},
       2 * idle - 1ms,
       {more("abcd")},
       true},
      {"a paste that ends in time is untouched",
       {{0ms, "\x1b[200~a\x1b[20"}, {idle - 1ms, "1~b"}},
       idle * 3,
       {Paste{"a"}, C('b')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputDecoder d;
    EXPECT_EQ(run_steps(d, c.steps, c.end), c.want);
    EXPECT_EQ(d.in_paste(), c.open_after);
  }
  // While the paste is open the input loop is told when to come back; after it went quiet
  // only when there is text to deliver.
  InputDecoder d;
  d.feed("\x1b[200~abc", t0);
  EXPECT_EQ(d.next(t0), std::nullopt);
  // 300 ms after the feed the wait shows idle minus 300 ms.
  EXPECT_EQ(d.timeout_remaining(t0 + 300ms), idle - 300ms);
  EXPECT_EQ(d.next(t0 + idle), Event(more("abc")));
  // Everything so far has gone out, so there is no wake-up time until more bytes arrive.
  EXPECT_EQ(d.timeout_remaining(t0 + idle), std::nullopt);
  d.feed("d", t0 + idle + 10ms);
  // A new byte restarts the full idle wait.
  EXPECT_EQ(d.timeout_remaining(t0 + idle + 10ms), idle);

  // A cut sequence at the end of the rest settles as text once its wait is over, and goes out
  // in the same poll: the loop is never told to come back at once with nothing to take.
  InputDecoder cut;
  cut.feed("\x1b[200~a", t0);
  EXPECT_EQ(cut.next(t0 + idle), Event(more("a")));
  cut.feed("b\x1b[", t0 + idle + 10ms);
  const Instant later = t0 + 3 * idle;
  std::string rest;
  while (auto e = cut.next(later)) rest += std::get<Paste>(*e).text;
  EXPECT_EQ(rest, "b\x1b[");
  // Not zero: a timeout of zero with nothing to take would make the input loop spin.
  EXPECT_NE(cut.timeout_remaining(later), std::optional<Duration>(Duration::zero()));
}

TEST(InputDecoder, PasteBeyondTheLimitKeepsItsStartAndFindsItsEnd) {
  DecoderOptions opt;
  // Pastes keep at most 10 bytes, a small limit so the cases stay short.
  opt.paste_limit = 10;
  struct Case {
    const char* name;
    std::string body;
    std::string want;
  };
  // Text past the limit is dropped, but the end marker is still found, even one that begins at
  // byte 9 and straddles the limit. A character is kept only whole: 9 bytes plus a two-byte
  // character would reach 11, so that character is dropped. The first three-byte character ends at
  // exactly 10 and stays. Escapes past the limit are dropped as body, never decoded as keys.
  const Case cases[] = {
      {"at the limit", "0123456789", "0123456789"},
      {"a marker that begins before the limit", "012345678", "012345678"},
      {"past it", "0123456789ABCDEFGHIJ" + std::string(3000, '.'), "0123456789"},
      {"a character cut by the limit is left out", "012345678\xc3\xa9xyz", "012345678"},
      {"a wide one", "0123456\xe6\x97\xa5\xe6\x9c\xac", "0123456\xe6\x97\xa5"},
      {"escapes past the limit are body, not keys", "0123456789\x1b[Aq\x1b[20\x1b", "0123456789"},
  };
  for (const Case& c : cases) {
    const std::string bytes = "\x1b[200~" + c.body + "\x1b[201~z";
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{7}, bytes.size()}) {
      SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
      InputDecoder d(opt);
      std::vector<Event> got;
      for (std::size_t i = 0; i < bytes.size(); i += chunk) {
        d.feed(std::string_view(bytes).substr(i, chunk), t0);
        // The stored paste text may exceed the limit by at most the bytes of one feed.
        EXPECT_LE(d.paste_bytes(), opt.paste_limit + chunk);
        while (auto e = d.next(t0)) got.push_back(std::move(*e));
      }
      EXPECT_EQ(got, (std::vector<Event>{Paste{c.want}, C('z')}));
    }
  }
  // Past the limit and never ended: the start is still delivered once input goes quiet.
  InputDecoder d(opt);
  // 100 bytes come first and only 10 are kept. At 2 s the paste has gone quiet, and the 30 bytes
  // read then are cut to 10 again: the limit applies to each delivered piece. The arrow then ends
  // the open paste and q follows as a key.
  std::vector<Event> got =
      run_steps(d, {{0ms, "\x1b[200~" + std::string(100, 'p')}, {2s, std::string(30, 'r') + "\x1b[Aq"}}, 2s);
  EXPECT_EQ(got, (std::vector<Event>{Paste{std::string(10, 'p'), true}, Paste{std::string(10, 'r')}, K(KeyCode::Up),
                                     C('q')}));
}

// A linear congruential generator with a fixed seed makes the byte soup the same on every run.
TEST(InputDecoder, EventsNeverOutnumberBytes) {
  // Pseudo-random byte soup from the decoder's own alphabet: it must terminate, keep its
  // memory bounded and produce at most one event per byte.
  std::uint32_t x = 12345;
  // The alphabet holds the pieces of every sequence form (Esc, [, O, ], <, digits, separators,
  // finals, BEL, the ST backslash) plus parts of two- and three-byte characters, so random mixes
  // often start, cut and nest sequences.
  const std::string alphabet = "\x1b[O]<;:~0123456789Mmu\x07\\abz\r\x7f\xc3\xa9\xe4\xb8";
  // x carries over between rounds, so each of the 200 rounds sees different input.
  for (int round = 0; round < 200; ++round) {
    InputDecoder d;
    std::size_t fed = 0, events = 0;
    Instant now = t0;
    for (int i = 0; i < 200; ++i) {
      std::string chunk;
      x = x * 1103515245 + 12345;
      // Each read is 1 to 8 bytes, taken from the generator's higher bits.
      const int n = 1 + (x >> 16) % 8;
      for (int k = 0; k < n; ++k) {
        x = x * 1103515245 + 12345;
        chunk += alphabet[(x >> 16) % alphabet.size()];
      }
      // Steps of 0 to 39 ms put the clock both within and past the 25 ms Esc wait, and over enough
      // steps past the 100 ms sequence wait.
      now += std::chrono::milliseconds((x >> 8) % 40);
      d.feed(chunk, now);
      fed += chunk.size();
      while (d.next(now)) ++events;
      // The slack of 8 is one read at most, fed before the decoder can abandon an overlong
      // sequence.
      EXPECT_LE(d.pending_bytes(), InputDecoder::kMaxSequence + 8);
    }
    while (d.next(now + 1s)) ++events;
    // Each event needs at least one byte of its own, so more events than bytes would mean one was
    // invented.
    EXPECT_LE(events, fed);
  }
}

}  // namespace
}  // namespace quor::term
