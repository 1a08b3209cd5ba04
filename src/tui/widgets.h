// Stateless widgets: a widget is a description (a plain struct) and one function that draws
// it into an area of a buffer. They keep nothing between frames; scroll offsets and
// selections live with the caller, and out-of-range values are clamped when drawing. Areas
// of any size are accepted, zero included, and nothing is drawn outside the area.
//
//   Block: borders chosen per side, a title on the top row, a style and inner padding.
//
//     ┌ Title ───┐        Block b{.borders = Borders::All, .title = Line::raw(" Title ")};
//     │inner     │        render_block(b, area, buf);
//     └──────────┘        Rect in = b.inner(area);
//
//   Paragraph: lines drawn top to bottom from row `scroll`, each aligned and clipped to the
//   inner width (no wrapping), optionally inside a Block.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tui/buffer.h"
#include "tui/rect.h"
#include "tui/style.h"
#include "tui/text.h"

namespace quor::tui {

enum class Borders : std::uint8_t {
  None = 0,
  Top = 1 << 0,
  Right = 1 << 1,
  Bottom = 1 << 2,
  Left = 1 << 3,
  All = 0xF,
};
constexpr Borders operator|(Borders a, Borders b) {
  return static_cast<Borders>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr Borders operator&(Borders a, Borders b) {
  return static_cast<Borders>(static_cast<std::uint8_t>(a) & static_cast<std::uint8_t>(b));
}
constexpr bool has(Borders set, Borders side) { return (set & side) != Borders::None; }

enum class BorderType : std::uint8_t { Plain, Rounded, Double, Thick };

struct Padding {
  std::uint16_t left = 0, right = 0, top = 0, bottom = 0;
  static constexpr Padding uniform(std::uint16_t n) { return {n, n, n, n}; }
  static constexpr Padding horizontal(std::uint16_t n) { return {n, n, 0, 0}; }
  static constexpr Padding vertical(std::uint16_t n) { return {0, 0, n, n}; }
};

struct Block {
  Borders borders = Borders::None;
  BorderType border_type = BorderType::Plain;
  Style border_style;
  // Drawn on the top row between the corners, aligned by its own alignment (left when
  // unset). Without a top border it still takes the top row.
  std::optional<Line> title;
  // Laid over the whole area before anything else.
  Style style;
  Padding padding;

  static Block bordered() {
    Block b;
    b.borders = Borders::All;
    return b;
  }

  // The area left for content: inside the borders (and the title row) and the padding;
  // empty when they do not fit.
  Rect inner(Rect area) const;
};

void render_block(const Block& block, Rect area, Buffer& buf);

struct Paragraph {
  std::vector<Line> lines;
  // Laid over the whole area (inside the block) before the lines.
  Style style;
  // For lines without an alignment of their own.
  Alignment alignment = Alignment::Left;
  std::optional<Block> block;
  // The first line shown; past the end shows nothing.
  std::uint16_t scroll = 0;
};

void render_paragraph(const Paragraph& p, Rect area, Buffer& buf);

// Blanks an area (the base of popups drawn over other content).
void render_clear(Rect area, Buffer& buf);

}  // namespace quor::tui
