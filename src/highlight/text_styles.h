// Our two colour themes, "OneHalfDark" and "OneHalfLight", as one table keyed by the grammar
// library's text styles (keyword, string, comment, ...).
//
// The library ships its own themes, but ours must match the rest of the interface, so the
// library only tells us *what* a piece of text is and this table decides how it looks. Only
// the foreground and bold are decided here; a grammar that insists on bold, italic or
// underline for one of its own formats keeps that (see highlight.cpp).
#pragma once

#include <cstdint>

#include "highlight/highlight.h"

namespace quor::highlight {

enum class Role : std::uint8_t { Text, Comment, Red, Green, Yellow, Blue, Purple, Cyan };

struct StyleRule {
  Role role = Role::Text;
  bool bold = false;
};

// Number of the library's text styles (Normal .. Others).
inline constexpr int kTextStyleCount = 31;

// The rule for one of the library's text styles; out-of-range values read as plain text.
StyleRule rule_for(int text_style);

tui::Color colour_of(Role role, bool dark);

}  // namespace quor::highlight
