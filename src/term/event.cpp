/*
 * Turns input events into short readable strings for test failures and debugging. The Event
 * overload visits the variant and hands keys and mice to their own overloads, and the PrintTo
 * functions only stream describe's result, so every printed form comes from describe.
 */
#include "term/event.h"

#include <ostream>

#include "core/utf8.h"

namespace quor::term {
namespace {

const char* key_name(KeyCode c) {
  switch (c) {
    case KeyCode::Backspace: return "Backspace";
    case KeyCode::Enter: return "Enter";
    case KeyCode::Left: return "Left";
    case KeyCode::Right: return "Right";
    case KeyCode::Up: return "Up";
    case KeyCode::Down: return "Down";
    case KeyCode::Home: return "Home";
    case KeyCode::End: return "End";
    case KeyCode::PageUp: return "PageUp";
    case KeyCode::PageDown: return "PageDown";
    case KeyCode::Tab: return "Tab";
    case KeyCode::BackTab: return "BackTab";
    case KeyCode::Delete: return "Delete";
    case KeyCode::Insert: return "Insert";
    case KeyCode::F: return "F";
    case KeyCode::Char: return "Char";
    case KeyCode::Null: return "Null";
    case KeyCode::Esc: return "Esc";
    case KeyCode::Other: return "Other";
  }
  // The switch names every KeyCode enumerator; "?" is returned only for a value outside them, such
  // as one produced by a cast.
  return "?";
}

// Prefixes always come in this fixed order, whatever order the bits were set in: Control with
// Shift gives "Ctrl+Shift+".
std::string mods_prefix(Mods m) {
  std::string s;
  if (m.has(Mods::Control)) s += "Ctrl+";
  if (m.has(Mods::Alt)) s += "Alt+";
  if (m.has(Mods::Shift)) s += "Shift+";
  if (m.has(Mods::Super)) s += "Super+";
  if (m.has(Mods::Hyper)) s += "Hyper+";
  if (m.has(Mods::Meta)) s += "Meta+";
  return s;
}

const char* mouse_kind_name(MouseKind k) {
  switch (k) {
    case MouseKind::Down: return "Down";
    case MouseKind::Up: return "Up";
    case MouseKind::Drag: return "Drag";
    case MouseKind::Moved: return "Moved";
    case MouseKind::ScrollDown: return "ScrollDown";
    case MouseKind::ScrollUp: return "ScrollUp";
    case MouseKind::ScrollLeft: return "ScrollLeft";
    case MouseKind::ScrollRight: return "ScrollRight";
  }
  return "?";
}

const char* button_name(MouseButton b) {
  switch (b) {
    case MouseButton::Left: return "Left";
    case MouseButton::Right: return "Right";
    case MouseButton::Middle: return "Middle";
    case MouseButton::None: return "None";
  }
  return "?";
}

}  // namespace

std::string describe(const KeyEvent& e) {
  std::string s = "Key(" + mods_prefix(e.mods) + key_name(e.code);
  if (e.code == KeyCode::Char) {
    s += " U+";
    static const char* hex = "0123456789ABCDEF";
    std::string digits;
    // Digits are prepended, low nibble first, until at least four are written and the value is
    // used up. 0x63 gives "0063", 0x1F600 gives "1F600", and 0 gives "0000".
    for (char32_t v = e.ch; digits.size() < 4 || v != 0; v >>= 4) digits.insert(digits.begin(), hex[v & 15]);
    s += digits;
    // The quoted character is added only from 0x20 upward, excluding DEL and anything past
    // U+10FFFF, so control codes show only their number.
    if (e.ch >= 0x20 && e.ch != 0x7f && e.ch <= 0x10FFFF) s += " '" + utf8::encode(e.ch) + "'";
  }
  // The number follows the name directly, as in "Key(F5)".
  if (e.code == KeyCode::F) s += std::to_string(e.fn);
  if (e.kind == KeyKind::Repeat) s += " repeat";
  if (e.kind == KeyKind::Release) s += " release";
  return s + ")";
}

std::string describe(const MouseEvent& e) {
  return std::string("Mouse(") + mods_prefix(e.mods) + mouse_kind_name(e.kind) + " " + button_name(e.button) + " " +
         std::to_string(e.column) + "," + std::to_string(e.row) + ")";
}

std::string describe(const Event& e) {
  struct V {
    std::string operator()(const KeyEvent& k) const { return describe(k); }
    std::string operator()(const MouseEvent& m) const { return describe(m); }
    std::string operator()(const Paste& p) const {
      // Only the first 40 bytes are shown, with bytes below 0x20 turned into '.' so a newline
      // cannot break the message. The count in front is still the full text's size.
      std::string head = p.text.substr(0, 40);
      for (char& c : head)
        if (static_cast<unsigned char>(c) < 0x20) c = '.';
      return "Paste(" + std::to_string(p.text.size()) + " bytes: \"" + head + "\"" + (p.more ? ", more" : "") + ")";
    }
    std::string operator()(const Resize& r) const {
      return "Resize(" + std::to_string(r.cols) + "x" + std::to_string(r.rows) + ")";
    }
    std::string operator()(const FocusGained&) const { return "FocusGained"; }
    std::string operator()(const FocusLost&) const { return "FocusLost"; }
  };
  return std::visit(V{}, e);
}

// Each overload only streams describe's string.
void PrintTo(const KeyEvent& e, std::ostream* os) { *os << describe(e); }
void PrintTo(const MouseEvent& e, std::ostream* os) { *os << describe(e); }
void PrintTo(const Event& e, std::ostream* os) { *os << describe(e); }

}  // namespace quor::term
