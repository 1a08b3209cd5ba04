// Running the grammar library over our lines.
//
// The library works on UTF-16 and reports (offset, length) runs in UTF-16 units. We encode
// each line ourselves rather than through Qt's decoder so that we know exactly which units
// belong to which bytes: every valid code point gives one or two units, every invalid byte
// run gives one U+FFFD. The runs are painted into one small attribute per unit, and the line
// is then cut into tokens at code-point boundaries where the look (colour and modifiers)
// changes, so a run that ends inside a surrogate pair can never split a character.
//
//   bytes   s _ = _ " [F0 9F 98 80] " ;
//   units   s _ = _ " D83D  DE00    " ;
//   attrs   N N O N S S     S       S O      (N normal, O operator, S string)
//   tokens  "s = " (plain text)  "\"😀\"" (green)  ";" (plain text)
#include "highlight/highlight.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <KSyntaxHighlighting/AbstractHighlighter>
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Format>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/State>
#include <KSyntaxHighlighting/Theme>

#include "core/utf8.h"
#include "highlight/repository.h"
#include "highlight/text_styles.h"

namespace quor::highlight {
namespace {

namespace ksh = KSyntaxHighlighting;

// One UTF-16 unit's look: the library's text style in the low five bits, then bold,
// italic and underlined.
using Attr = std::uint8_t;
constexpr Attr kStyleMask = 0x1f;
constexpr Attr kBold = 0x20;
constexpr Attr kItalic = 0x40;
constexpr Attr kUnderlined = 0x80;
constexpr Attr kPlain = ksh::Theme::Normal;
static_assert(kTextStyleCount <= kStyleMask + 1);

Attr attr_of(const ksh::Format& format) {
  // Only the grammar's own overrides are read from the format (a default theme answers
  // nothing else); our table decides everything the grammar leaves open. Never destroyed:
  // detached workers may still be colouring while the process exits.
  static const ksh::Theme& neutral = *new ksh::Theme;
  int style = format.textStyle();
  if (style < 0 || style >= kTextStyleCount) style = ksh::Theme::Normal;
  StyleRule rule = rule_for(style);
  Attr a = static_cast<Attr>(style & kStyleMask);
  bool bold = format.hasBoldOverride() ? format.isBold(neutral) : rule.bold;
  if (bold) a |= kBold;
  if (format.hasItalicOverride() && format.isItalic(neutral)) a |= kItalic;
  if (format.hasUnderlineOverride() && format.isUnderline(neutral)) a |= kUnderlined;
  return a;
}

// Attributes that look the same (Normal and Operator are both plain text) share one look,
// so a line is cut only where its colour or modifiers change. A look keeps the modifier
// bits and holds the Role in place of the text style.
Attr look_of(Attr a) {
  static const std::array<Attr, 256> looks = [] {
    std::array<Attr, 256> t{};
    for (std::size_t i = 0; i < t.size(); ++i) {
      Attr attr = static_cast<Attr>(i);
      t[i] = static_cast<Attr>((attr & ~kStyleMask) | static_cast<Attr>(rule_for(attr & kStyleMask).role));
    }
    return t;
  }();
  return looks[a];
}

tui::Style style_of(Attr look, bool dark) {
  tui::Style s;
  s.fg = colour_of(static_cast<Role>(look & kStyleMask), dark);
  if (look & kBold) s.add_modifier(tui::Modifier::Bold);
  if (look & kItalic) s.add_modifier(tui::Modifier::Italic);
  if (look & kUnderlined) s.add_modifier(tui::Modifier::Underlined);
  return s;
}

class LineHighlighter final : public ksh::AbstractHighlighter {
 public:
  // Highlights one line; `attrs` ends with one entry per unit of `text`.
  ksh::State run(QStringView text, const ksh::State& state, std::vector<Attr>& attrs) {
    attrs.assign(static_cast<std::size_t>(text.size()), kPlain);
    attrs_ = &attrs;
    ksh::State next = highlightLine(text, state);
    attrs_ = nullptr;
    return next;
  }

 protected:
  void applyFormat(int offset, int length, const ksh::Format& format) override {
    if (!attrs_ || offset < 0 || length <= 0) return;
    std::size_t begin = std::min<std::size_t>(static_cast<std::size_t>(offset), attrs_->size());
    std::size_t end = std::min<std::size_t>(begin + static_cast<std::size_t>(length), attrs_->size());
    std::fill(attrs_->begin() + static_cast<std::ptrdiff_t>(begin), attrs_->begin() + static_cast<std::ptrdiff_t>(end),
              attr_of(format));
  }

 private:
  std::vector<Attr>* attrs_ = nullptr;
};

// Units per code point as the encoder below produces them.
std::size_t units_of(const utf8::Decoded& d) { return d.valid && d.cp >= 0x10000 ? 2 : 1; }

void to_utf16(std::string_view line, std::u16string& out) {
  out.clear();
  for (std::size_t i = 0; i < line.size();) {
    utf8::Decoded d = utf8::decode(line, i);
    char32_t cp = d.valid ? d.cp : utf8::kReplacement;
    if (units_of(d) == 2) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += std::max<std::size_t>(d.len, 1);
  }
}

TokenLine tokens_of(std::string_view line, const std::vector<Attr>& attrs, bool dark) {
  TokenLine tokens;
  std::size_t start = 0;
  std::size_t unit = 0;
  Attr current = look_of(kPlain);
  for (std::size_t i = 0; i < line.size();) {
    utf8::Decoded d = utf8::decode(line, i);
    Attr a = look_of(unit < attrs.size() ? attrs[unit] : kPlain);
    if (i == 0) {
      current = a;
    } else if (a != current) {
      tokens.emplace_back(style_of(current, dark), std::string(line.substr(start, i - start)));
      start = i;
      current = a;
    }
    unit += units_of(d);
    i += std::max<std::size_t>(d.len, 1);
  }
  if (!line.empty()) tokens.emplace_back(style_of(current, dark), std::string(line.substr(start)));
  return tokens;
}

TokenLine uncoloured(const std::string& line) {
  TokenLine t;
  t.emplace_back(tui::Style{}, line);
  return t;
}

// Per-thread working set. It is always built after the thread's repository (the grammar is
// looked up first), so it is destroyed before it, and its definition with it.
struct Engine {
  LineHighlighter highlighter;
  std::u16string units;
  std::vector<Attr> attrs;
};

Engine& thread_engine() {
  thread_local Engine engine;
  return engine;
}

}  // namespace

std::optional<std::vector<TokenLine>> highlight_file(std::string_view path, const std::vector<std::string>& lines,
                                                     bool dark) {
  try {
    std::optional<std::string_view> first;
    if (!lines.empty()) first = lines.front();
    std::optional<std::string> grammar = grammar_for(path, first);
    if (!grammar) return std::nullopt;
    ksh::Definition def = thread_repository().definitionForName(QString::fromStdString(*grammar));
    if (!def.isValid()) return std::nullopt;

    Engine& e = thread_engine();
    e.highlighter.setDefinition(def);
    std::vector<TokenLine> out;
    out.reserve(lines.size());
    ksh::State state;
    for (const std::string& line : lines) {
      if (line.size() > kMaxColouredLineBytes) {
        out.push_back(uncoloured(line));
        state = ksh::State();
        continue;
      }
      try {
        to_utf16(line, e.units);
        state = e.highlighter.run(QStringView(e.units.data(), static_cast<qsizetype>(e.units.size())), state, e.attrs);
        out.push_back(tokens_of(line, e.attrs, dark));
      } catch (...) {
        out.push_back(uncoloured(line));
        state = ksh::State();
      }
    }
    return out;
  } catch (...) { return std::nullopt; }
}

}  // namespace quor::highlight
