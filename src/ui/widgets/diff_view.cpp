/*
 * Draws a highlighted git diff into a panel, in unified or side-by-side layout. render_diff frames
 * the area with one column of horizontal padding, writes the file header (path, mode label, rule),
 * an optional row of rename and mode details, then either a line saying why there are no lines or
 * a window of display rows built only for the visible range. Geometry carries the frame's column
 * cut, find marks and layout so draw_unified and draw_sbs can map each drawn row back to its
 * unified row index for find highlighting. view.height is written back for the caller, and a
 * cursor column may be painted in the left padding.
 */
#include "ui/widgets/diff_view.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/display_text.h"
#include "core/i18n.h"
#include "tui/buffer.h"
#include "tui/spans.h"
#include "tui/widgets.h"
#include "tui/width.h"
#include "ui/widgets/text_view.h"

namespace quor::ui::diff_view {

namespace {

using git::LineKind;

// Two empty number fields and the sign columns, then "⋯"; one empty field in a cell.
constexpr std::string_view kUnifiedSeparator = "               \u22ef";
constexpr std::string_view kSbsSeparator = "        \u22ef";
// The sizes count the spaces plus the three UTF-8 bytes of ⋯, so a change to either separator's
// padding fails to compile until this is updated.
static_assert(kUnifiedSeparator.size() == 15 + 3 && kSbsSeparator.size() == 8 + 3);

constexpr i18n::Text kBinaryDiff{"Binary file: no text to show", "二进制文件：没有可显示的文本"};
constexpr i18n::Text kTooLargeDiff{"File too large to show (over 64 MiB)", "文件太大，无法显示（超过 64 MiB）"};
// The messages name 64 MiB in their text; this fails to compile if git::kMaxDiffBytes moves away
// from 64 << 20 bytes (67,108,864).
static_assert(git::kMaxDiffBytes == std::size_t{64} << 20, "the text names the limit");
constexpr i18n::Text kModeOnly{"Only the file's mode changed: no line differs", "仅文件模式改变：没有不同的行"};
constexpr i18n::Text kRenameOnly{"Renamed: no line differs", "已重命名：没有不同的行"};
// git's own words for what a patch says beside its lines.
constexpr i18n::Text kRenameFrom{"rename from ", "重命名自 "};
constexpr i18n::Text kSimilarity{"similarity index ", "相似度 "};
constexpr i18n::Text kOldMode{"old mode ", "旧模式 "};
constexpr i18n::Text kNewMode{"new mode ", "新模式 "};
// The lines of a very long diff beyond those kept for drawing.
constexpr i18n::Text kHiddenBefore{"\u22ef ", "\u22ef 此差异另有 "};
// The notice is kHiddenBefore, the count, then kHiddenAfter, e.g. in English "⋯ 1,234 more lines
// of this diff are not shown".
constexpr i18n::Text kHiddenAfter{" more lines of this diff are not shown", " 行未显示"};

// Context lines, and any kind the switch does not name, fall through to the theme's plain text
// colour.
tui::Color kind_fg(const Theme& th, LineKind k) {
  switch (k) {
    case LineKind::Added: return th.added;
    case LineKind::Deleted: return th.removed;
    case LineKind::Context: break;
  }
  return th.text;
}

// Context lines get no background, so the terminal's own background shows through.
std::optional<tui::Color> kind_bg(const Theme& th, LineKind k) {
  switch (k) {
    case LineKind::Added: return th.added_bg;
    case LineKind::Deleted: return th.removed_bg;
    case LineKind::Context: break;
  }
  return std::nullopt;
}

// A nullopt bg leaves the style's background unset rather than setting a colour.
tui::Style on_bg(tui::Color fg, std::optional<tui::Color> bg) {
  tui::Style s = tui::fg(fg);
  s.bg = bg;
  return s;
}

// " nnnnn" style number fields: right-aligned in five columns, blank when absent. Wider
// numbers keep all their digits.
struct NumberField {
  char buf[16];
  std::string_view text;
  explicit NumberField(std::optional<std::uint32_t> n) {
    // "%5u" pads to at least five columns: 42 gives "   42", 123456 gives all six digits. An
    // absent number gives five spaces. Sixteen bytes hold any 32-bit value, and snprintf's return
    // is the length kept.
    int len = n ? std::snprintf(buf, sizeof buf, "%5u", unsigned{*n}) : std::snprintf(buf, sizeof buf, "%5s", "");
    text = std::string_view(buf, static_cast<std::size_t>(len));
  }
};

// Only one of unified_first and sbs_first is set per frame, the one for the layout being drawn.
struct Geometry {
  tui::Rect body;       // rows of display lines
  std::size_t scroll;   // first display line shown
  std::size_t hscroll;  // columns cut from each text
  const RowMarks* marks;
  const DiffLayout* layout;
  std::size_t unified_first, sbs_first;  // the first row drawn, per layout

  // With no marks there is never an overlay.
  std::optional<text_view::FindOverlay> marks_on(std::size_t unified_row, std::string_view text) const {
    return marks ? marks->on(unified_row, text) : std::nullopt;
  }
  // The unified row shown by one side of side-by-side row `sbs_row` (a header: its own row);
  // none (SIZE_MAX) for an empty cell.
  std::size_t unified_of_sbs(std::size_t sbs_row, bool left) const {
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    if (!layout || sbs_row >= layout->sbs.size()) return kNone;
    const DiffLayout::SbsRow& r = layout->sbs[sbs_row];
    if (r.hunk >= layout->unified_starts.size()) return kNone;
    const std::size_t header = layout->unified_starts[r.hunk] + (r.hunk > 0 ? 1 : 0);
    switch (r.kind) {
      case DiffLayout::SbsRow::Kind::Separator: return layout->unified_starts[r.hunk];
      case DiffLayout::SbsRow::Kind::Header: return header;
      case DiffLayout::SbsRow::Kind::Pair: break;
    }
    const std::uint32_t line = left ? r.left : r.right;
    // kNoLine marks the side that has no line in this pair.
    return line == DiffLayout::kNoLine ? kNone : header + 1 + line;
  }
  // A hunk header drawn as " " + text from (x, y) in `width` columns.
  void paint_header(tui::Buffer& buf, std::uint16_t x, std::uint16_t y, std::size_t width, std::string_view text,
                    std::size_t unified_row) const {
    // One column or less leaves no room after the leading space.
    if (width <= 1) return;
    // The caller has already drawn the header text; this only paints find marks over it, one
    // column in past the leading space.
    if (const auto overlay = marks_on(unified_row, text))
      text_view::paint(buf, text_view::column(x, 1), y, width - 1, text, *overlay);
  }
};

void draw_unified(tui::Buffer& buf, const Theme& th, const std::vector<UnifiedLine>& lines, const Geometry& g) {
  const std::size_t w = g.body.width;
  // Text width is what remains after the fixed gutter, or 0 when the body is narrower than the
  // gutter.
  const std::size_t text_w = w > kUnifiedTextColumn ? w - kUnifiedTextColumn : 0;
  const tui::Style muted = tui::fg(th.muted);
  for (std::uint16_t r = 0; r < g.body.height && g.scroll + r < lines.size(); ++r) {
    const std::uint16_t x = g.body.x, y = static_cast<std::uint16_t>(g.body.y + r);
    const UnifiedLine& line = lines[g.scroll + r];
    if (std::holds_alternative<Separator>(line)) {
      buf.set_stringn(x, y, kUnifiedSeparator, w, muted);
    } else if (const auto* h = std::get_if<HunkHeader>(&line)) {
      std::vector<tui::SpanRef> spans{tui::SpanRef(" "), tui::SpanRef(h->text)};
      buf.set_spans(x, y, spans, w, tui::fg(th.accent).dim());
      g.paint_header(buf, x, y, w, h->text, g.unified_first + r);
    } else {
      const Line& l = std::get<Line>(line);
      const std::optional<tui::Color> bg = kind_bg(th, l.kind);
      const tui::Color fg = kind_fg(th, l.kind);
      NumberField old_no(l.old_lineno), new_no(l.new_lineno);
      std::uint16_t cx = x;
      const std::uint16_t right = text_view::column(x, w);
      auto put = [&](std::string_view s, const tui::Style& st) {
        // Each piece starts where the last one ended, as returned by set_stringn, and writing
        // stops once the right edge is reached.
        if (cx < right) cx = buf.set_stringn(cx, y, s, right - cx, st);
      };
      const tui::Style gutter = on_bg(th.muted, bg);
      put(" ", gutter);
      put(old_no.text, gutter);
      put("  ", gutter);
      put(new_no.text, gutter);
      put(" ", gutter);
      put(l.kind == LineKind::Added ? "+ " : l.kind == LineKind::Deleted ? "- " : "  ", on_bg(fg, bg));
      // With no room for text the gutter and sign are still drawn.
      if (text_w == 0) continue;
      std::vector<tui::SpanRef> spans = build_sbs_body_tokens(l.content, l.tokens, fg, bg);
      // lines holds only the visible window, so the absolute unified row for marks is
      // unified_first + r.
      const auto found = g.marks_on(g.unified_first + r, l.content);
      text_view::draw_text(buf, text_view::column(x, kUnifiedTextColumn), y, spans, g.hscroll, text_w, bg,
                           found ? &*found : nullptr);
    }
  }
}

// left_w and right_w are whole cells including their gutter; left_text and right_text are the
// columns left for text after kCellGutter.
struct CellLayout {
  std::size_t left_w, right_w;  // whole cells
  std::size_t left_text, right_text;
};

// One column goes to the divider; the left cell gets (w - 1) / 2 and the right the rest. Example:
// w = 80 gives left 39 and right 40; w = 81 gives 40 and 40.
CellLayout sbs_layout(std::size_t w) {
  CellLayout c{};
  c.left_w = w > 0 ? (w - 1) / 2 : 0;
  c.right_w = w > c.left_w + 1 ? w - c.left_w - 1 : 0;
  c.left_text = c.left_w > kCellGutter ? c.left_w - kCellGutter : 0;
  c.right_text = c.right_w > kCellGutter ? c.right_w - kCellGutter : 0;
  return c;
}

void draw_cell(tui::Buffer& buf, const Theme& th, const SbsCell& c, std::uint16_t x, std::uint16_t y,
               std::size_t cell_w, std::size_t hscroll, const text_view::FindOverlay* found = nullptr) {
  if (cell_w == 0) return;
  const std::optional<tui::Color> bg = kind_bg(th, c.kind);
  const tui::Style gutter = on_bg(th.muted, bg);
  NumberField no(c.lineno);
  std::uint16_t cx = x;
  const std::uint16_t right = text_view::column(x, cell_w);
  for (std::string_view s : {std::string_view(" "), no.text, std::string_view(" ")})
    if (cx < right) cx = buf.set_stringn(cx, y, s, right - cx, gutter);
  // A cell no wider than its gutter shows only the line number.
  if (cell_w <= kCellGutter) return;
  text_view::draw_text(buf, text_view::column(x, kCellGutter), y,
                       build_sbs_body_tokens(c.text, c.tokens, kind_fg(th, c.kind), bg), hscroll, cell_w - kCellGutter,
                       bg, found);
}

void draw_sbs(tui::Buffer& buf, const Theme& th, const std::vector<SbsDisplayLine>& lines, const Geometry& g) {
  const std::size_t w = g.body.width;
  const CellLayout cl = sbs_layout(w);
  const tui::Style muted = tui::fg(th.muted);
  for (std::uint16_t r = 0; r < g.body.height && g.scroll + r < lines.size(); ++r) {
    const std::uint16_t x = g.body.x, y = static_cast<std::uint16_t>(g.body.y + r);
    const SbsDisplayLine& line = lines[g.scroll + r];
    if (std::holds_alternative<Separator>(line)) {
      std::uint16_t end = buf.set_stringn(x, y, kSbsSeparator, w, muted);
      // Bodies wider than ten columns have the rest of the row after the separator filled by
      // text_view::fill in the muted style.
      if (w > 10) text_view::fill(buf, end, y, w - 10, muted);
    } else if (const auto* h = std::get_if<HunkHeader>(&line)) {
      std::vector<tui::SpanRef> spans{tui::SpanRef(" "), tui::SpanRef(h->text)};
      buf.set_spans(x, y, spans, w, tui::fg(th.accent).dim());
      // For a header row the left-side mapping gives the header's own unified row, which is where
      // its marks are kept.
      g.paint_header(buf, x, y, w, h->text, g.unified_of_sbs(g.sbs_first + r, true));
    } else {
      const Pair& p = std::get<Pair>(line);
      // Each cell looks up marks for the unified row it shows; an empty cell maps to SIZE_MAX.
      const auto left = g.marks_on(g.unified_of_sbs(g.sbs_first + r, true), p.left.text);
      const auto right = g.marks_on(g.unified_of_sbs(g.sbs_first + r, false), p.right.text);
      draw_cell(buf, th, p.left, x, y, cl.left_w, g.hscroll, left ? &*left : nullptr);
      // The divider sits in the column right after the left cell; it is skipped only when w is 0.
      if (cl.left_w < w) buf.set_stringn(text_view::column(x, cl.left_w), y, "\u2502", 1, muted);
      draw_cell(buf, th, p.right, text_view::column(x, cl.left_w + 1), y, cl.right_w, g.hscroll,
                right ? &*right : nullptr);
    }
  }
}

using diff_lines::measured;

// "rename from a.txt · similarity index 92% · old mode 100644 · new mode 100755", or nothing.
std::string meta_text(const git::DiffContent& d) {
  // The rename parts appear only when old_path is set and the mode parts only when the modes
  // differ, joined by " · "; an empty result means neither.
  std::string out;
  auto part = [&](std::string_view label, const std::string& value) {
    if (!out.empty()) out += "  \u00b7  ";
    out += label;
    out += value;
  };
  auto octal = [](std::uint32_t mode) {
    char buf[16];
    // "%06o" prints a mode as six octal digits, e.g. 0100755 as "100755".
    std::snprintf(buf, sizeof buf, "%06o", unsigned{mode});
    return std::string(buf);
  };
  if (!d.old_path.empty()) {
    part(i18n::t(kRenameFrom), display_text::substitute_controls(d.old_path));
    part(i18n::t(kSimilarity), std::to_string(d.similarity) + "%");
  }
  if (d.old_mode != d.new_mode) {
    part(i18n::t(kOldMode), octal(d.old_mode));
    part(i18n::t(kNewMode), octal(d.new_mode));
  }
  return out;
}

std::string with_thousands(std::uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that has a multiple of three digits after it: 1234567 becomes
    // "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

// Without tokens the whole text is one span in the line kind's colour; with tokens each piece
// keeps its highlight style and takes the line's background.
std::vector<tui::SpanRef> build_sbs_body_tokens(std::string_view text, const highlight::TokenLine* tokens,
                                                tui::Color kind_colour, std::optional<tui::Color> bg) {
  std::vector<tui::SpanRef> spans;
  if (!tokens) {
    spans.emplace_back(text, on_bg(kind_colour, bg));
    return spans;
  }
  spans.reserve(tokens->size());
  for (const auto& [style, piece] : *tokens) {
    tui::Style s = style;
    if (!s.fg) s.fg = kind_colour;  // a line the highlighter gave up on has no colour of its own
    s.bg = bg;
    spans.emplace_back(piece, s);
  }
  return spans;
}

std::uint16_t render_file_header(tui::Frame& frame, const Theme& th, const DiffView& view, tui::Rect area,
                                 std::string_view path, bool focused) {
  // An empty area draws nothing and uses 0 rows.
  if (area.is_empty()) return 0;
  tui::Buffer& buf = frame.buffer();
  const std::string label = i18n::diff_mode_label(view.side_by_side, view.full_file);
  const std::size_t label_w = tui::str_width(label);
  // The label keeps its full width and the path gets what is left, truncated to fit; the label
  // then starts right after the path.
  const std::size_t path_room = area.width > label_w ? area.width - label_w : 0;
  const std::string shown = display_text::substitute_controls(path);
  std::uint16_t x =
      buf.set_stringn(area.x, area.y, tui::truncate_to_width(shown, path_room), path_room, tui::fg(th.text).bold());
  buf.set_stringn(x, area.y, label, area.right() - x, tui::fg(th.muted));
  // A one-row area gets only the path and label line.
  if (area.height < 2) return 1;
  // Built once: 64 copies of ─, drawn in chunks of up to 64 columns. Example: width 150 takes
  // chunks at 0, 64 and 128 of 64, 64 and 22 columns.
  static const std::string rule = [] {
    std::string s;
    for (int i = 0; i < 64; ++i) s += "\u2500";
    return s;
  }();
  for (std::size_t done = 0; done < area.width; done += 64)
    buf.set_stringn(text_view::column(area.x, done), area.y + 1, rule, std::min<std::size_t>(64, area.width - done),
                    tui::fg(focused ? th.accent : th.muted));
  // The return is the number of rows used: 0, 1 or 2.
  return 2;
}

tui::Rect render_diff(tui::Frame& frame, const Theme& th, const HighlightedDiff* diff, DiffView& view, tui::Rect area,
                      std::string_view empty_text, bool focused, const RowMarks* marks, const CursorMarks* cursor) {
  tui::Buffer& buf = frame.buffer();
  tui::Block block;
  block.padding = tui::Padding::horizontal(1);
  tui::render_block(block, area, buf);
  const tui::Rect inner = block.inner(area);

  if (!diff) {
    if (inner.height == 0) return {};
    // The text is placed at (width - 22) / 2: width 60 starts it at column 19, and bodies under 22
    // columns start it at column 0.
    const std::uint16_t offset = inner.width >= 22 ? (inner.width - 22) / 2 : 0;
    buf.set_stringn(text_view::column(inner.x, offset), inner.y + inner.height / 2, empty_text, inner.width - offset,
                    tui::fg(th.muted));
    return {};
  }

  std::uint16_t header_rows = render_file_header(frame, th, view, inner, diff->diff.path, focused);
  // What git says beside the lines (a rename, a mode change), on a row of its own.
  if (const std::string meta = meta_text(diff->diff); !meta.empty() && header_rows < inner.height) {
    buf.set_stringn(inner.x, static_cast<std::uint16_t>(inner.y + header_rows),
                    tui::truncate_to_width(meta, inner.width), inner.width, tui::fg(th.muted));
    ++header_rows;
  }
  const git::DiffContent& d = diff->diff;
  if (d.binary || d.too_large || d.hunks.empty()) {
    // Nothing of the file is shown as lines: say why, where the lines would be.
    view.height = static_cast<std::uint16_t>(inner.height - header_rows);
    // The reasons are tried in order, so a renamed file whose mode also changed reads as
    // mode-only; an empty hunk list with none of these shows no reason line.
    const i18n::Text* why = d.binary                   ? &kBinaryDiff
                            : d.too_large              ? &kTooLargeDiff
                            : d.old_mode != d.new_mode ? &kModeOnly
                            : !d.old_path.empty()      ? &kRenameOnly
                                                       : nullptr;
    if (why && header_rows < inner.height)
      buf.set_stringn(inner.x, static_cast<std::uint16_t>(inner.y + header_rows), i18n::t(*why), inner.width,
                      tui::fg(th.muted));
    return {};
  }
  Geometry g{};
  g.body = tui::Rect{inner.x, static_cast<std::uint16_t>(inner.y + header_rows), inner.width,
                     static_cast<std::uint16_t>(inner.height - header_rows)};
  // The notice needs at least two rows, so that one remains for lines.
  if (diff->diff.hidden_lines > 0 && g.body.height > 1) {
    // The last row says how much of a very long diff was not kept.
    g.body.height = static_cast<std::uint16_t>(g.body.height - 1);
    const std::string notice = std::string(i18n::t(kHiddenBefore)) + with_thousands(diff->diff.hidden_lines) +
                               std::string(i18n::t(kHiddenAfter));
    buf.set_stringn(inner.x, static_cast<std::uint16_t>(g.body.y + g.body.height), notice, inner.width,
                    tui::fg(th.muted));
  }
  // The caller reads view.height as the number of rows available for lines.
  view.height = g.body.height;

  // The layout comes with the diff; a diff made by hand is laid out here.
  std::optional<DiffLayout> local;
  // local holds the layout only when the diff carries none, and lives to the end of the function
  // so the reference stays valid.
  if (!diff->layout) local = layout_diff(diff->diff);
  const DiffLayout& layout = diff->layout ? *diff->layout : *local;
  g.marks = marks;
  g.layout = &layout;

  // Only the rows on screen are built; g.scroll is then relative to them.
  if (view.side_by_side) {
    const std::size_t first = text_view::clamp_rows(view.scroll, layout.sbs.size(), g.body.height);
    g.sbs_first = first;
    // Only body.height rows from the clamped first row are built.
    const std::vector<SbsDisplayLine> lines = sbs_window(*diff, layout, first, g.body.height);
    const CellLayout cl = sbs_layout(inner.width);
    std::size_t widest = 0;
    for (const auto& line : lines)
      if (const auto* p = std::get_if<Pair>(&line))
        widest = std::max({widest, measured(p->left.text, p->left.width), measured(p->right.text, p->right.width)});
    // Both cells share one column cut, clamped against the narrower text column.
    g.hscroll = text_view::clamp_columns(view.hscroll, widest, std::min(cl.left_text, cl.right_text));
    draw_sbs(buf, th, lines, g);
  } else {
    const std::size_t first = text_view::clamp_rows(view.scroll, layout.unified_rows, g.body.height);
    g.unified_first = first;
    const std::vector<UnifiedLine> lines = unified_window(*diff, layout, first, g.body.height);
    const std::size_t text_w = inner.width > kUnifiedTextColumn ? inner.width - kUnifiedTextColumn : 0;
    std::size_t widest = 0;
    for (const auto& line : lines)
      if (const auto* l = std::get_if<Line>(&line)) widest = std::max(widest, measured(l->content, l->width));
    g.hscroll = text_view::clamp_columns(view.hscroll, widest, text_w);
    draw_unified(buf, th, lines, g);
  }
  const std::size_t first = view.scroll;  // clamped above
  // The cursor margin is drawn only when the block's padding leaves a column left of the lines.
  if (cursor && area.x < inner.x) {
    // The margin column left of the lines, which the block's padding leaves blank.
    const std::uint16_t mx = static_cast<std::uint16_t>(inner.x - 1);
    for (std::uint16_t r = 0; r < g.body.height; ++r) {
      const std::size_t row = first + r;
      const std::uint16_t y = static_cast<std::uint16_t>(g.body.y + r);
      // The cursor row gets ▶ and the other rows in its range a bar, heavy and in the accent
      // colour while selecting; rows are compared as first + r.
      if (row == cursor->row) buf.set_stringn(mx, y, "\u25b6", 1, tui::fg(th.accent).bold());
      else if (row >= cursor->first && row <= cursor->last)
        buf.set_stringn(mx, y, cursor->selecting ? "\u2503" : "\u2502", 1,
                        tui::fg(cursor->selecting ? th.accent : th.muted));
    }
  }
  // The rectangle holding the lines is returned; every early exit above returns an empty rectangle
  // instead.
  return g.body;
}

}  // namespace quor::ui::diff_view
