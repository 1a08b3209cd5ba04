/*
 * Classifies code points through utf8proc's property table and holds GlyphWalker's slow path. That
 * path counts the zero-width glyphs joined to the current cell and tracks whether a joiner may
 * attach the next emoji to it. str_width sums the widths the walk yields, so measuring and drawing
 * share one decision.
 */
#include "tui/width.h"

#include <utf8proc.h>

#include "core/utf8.h"

namespace quor::tui {

namespace {

constexpr char32_t kZwj = 0x200D;
constexpr std::string_view kReplacementText = "\xEF\xBF\xBD";  // U+FFFD

bool is_format(const utf8proc_property_t* p) {
  return p->category == UTF8PROC_CATEGORY_CF || p->category == UTF8PROC_CATEGORY_ZL ||
         p->category == UTF8PROC_CATEGORY_ZP;
}

bool is_pictographic(const utf8proc_property_t* p) {
  return p->boundclass == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC;
}

// Skin-tone modifiers are emoji too: a joiner after one continues the sequence.
bool is_emoji_modifier(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }

// Clamps utf8proc's charwidth to 0, 1 or 2, with non-positive widths counting as zero-width.
unsigned unicode_width(const utf8proc_property_t* p) { return p->charwidth <= 0 ? 0 : (p->charwidth >= 2 ? 2 : 1); }

}  // namespace

bool is_placeholder(char32_t c) {
  if (is_control(c)) return true;
  // Controls were handled above, and the remaining values below 0xA0 are printable ASCII. Values
  // past the Unicode range have no property to look up.
  if (c < 0xA0 || c > 0x10FFFF) return false;
  return is_format(utf8proc_get_property(static_cast<utf8proc_int32_t>(c)));
}

unsigned char_width(char32_t c) {
  if (c < 0x80) return 1;  // printable or a placeholder
  // Format characters are drawn as the one-column placeholder, so they measure 1 here rather than
  // their Unicode width.
  if (c <= 0x9F || c > 0x10FFFF) return 1;
  const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
  return is_format(p) ? 1 : unicode_width(p);
}

Glyph GlyphWalker::base(std::size_t len, unsigned width, std::string_view shown, bool emoji) {
  run_ = 0;
  emoji_ = emoji;
  join_next_ = false;
  return Glyph{len, width, {}, shown};
}

Glyph GlyphWalker::next_slow() {
  const std::size_t at = i_;
  const utf8::Decoded d = utf8::decode(s_, at);
  i_ += d.len;
  // Invalid bytes consume d.len and reset the cell state through base, so a broken sequence never
  // joins the previous cell.
  if (!d.valid) return base(d.len, 1, kReplacementText, false);
  const char32_t c = d.cp;
  if (is_control(c)) return base(d.len, 1, kReplacementText, false);
  const std::string_view text = s_.substr(at, d.len);
  const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
  if (join_next_) {
    // The emoji after a joiner: seen to be one when the joiner was read.
    join_next_ = false;
    ++run_;
    return Glyph{d.len, 0, {}, text};
  }
  // A joiner joins only after an emoji cell, only while two more zero-width glyphs fit under
  // kMaxJoined, and only before a pictographic character. Otherwise it drops to the placeholder
  // below.
  if (c == kZwj && emoji_ && run_ + 2 <= kMaxJoined && i_ < s_.size()) {
    const utf8::Decoded after = utf8::decode(s_, i_);
    if (after.valid && is_pictographic(utf8proc_get_property(static_cast<utf8proc_int32_t>(after.cp)))) {
      join_next_ = true;
      ++run_;
      return Glyph{d.len, 0, {}, text};
    }
  }
  if (is_format(p)) return base(d.len, 1, kReplacementText, false);
  const unsigned w = unicode_width(p);
  if (w > 0) return base(d.len, w, text, is_pictographic(p) || is_emoji_modifier(c));
  if (run_ < kMaxJoined) {
    ++run_;
    return Glyph{d.len, 0, {}, text};
  }
  // The cell is full: this mark starts one of its own.
  run_ = 1;
  emoji_ = false;
  return Glyph{d.len, 1, kDottedCircle, text};
}

std::size_t str_width(std::string_view s) {
  std::size_t w = 0;
  GlyphWalker walk(s);
  while (!walk.done()) w += walk.next().width;
  return w;
}

}  // namespace quor::tui
