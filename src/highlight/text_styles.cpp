#include "highlight/text_styles.h"

#include <array>

#include <KSyntaxHighlighting/Theme>

namespace quor::highlight {
namespace {

using TS = KSyntaxHighlighting::Theme;
static_assert(TS::Others + 1 == kTextStyleCount, "the library's text styles changed");

constexpr std::array<StyleRule, kTextStyleCount> make_rules() {
  std::array<StyleRule, kTextStyleCount> r{};  // everything unlisted is plain text
  for (auto s : {TS::Keyword, TS::ControlFlow, TS::Preprocessor, TS::Import}) r[s] = {Role::Purple};
  r[TS::Function] = {Role::Blue};
  r[TS::Variable] = {Role::Red};
  for (auto s : {TS::DataType, TS::Attribute, TS::Annotation, TS::Constant, TS::DecVal, TS::BaseN, TS::Float}) {
    r[s] = {Role::Yellow};
  }
  for (auto s : {TS::String, TS::VerbatimString, TS::SpecialString, TS::Char}) r[s] = {Role::Green};
  for (auto s : {TS::SpecialChar, TS::BuiltIn, TS::Extension}) r[s] = {Role::Cyan};
  for (auto s : {TS::Comment, TS::Documentation, TS::CommentVar, TS::RegionMarker}) r[s] = {Role::Comment};
  r[TS::Alert] = {Role::Red, true};
  r[TS::Error] = {Role::Red, true};
  r[TS::Warning] = {Role::Yellow, true};
  r[TS::Information] = {Role::Blue};
  return r;
}
constexpr auto kRules = make_rules();

// The published scheme's values, except where a colour was deepened (light) or lifted (dark)
// just enough to reach a 4.5:1 contrast on the terminal's background and on the added and
// removed diff lines: the dark comment and red; the light comment, red, green, yellow, blue
// and cyan.
constexpr Palette kDark{
    tui::Color::hex(0xdcdfe4), tui::Color::hex(0x8f939c), tui::Color::hex(0xe17079), tui::Color::hex(0x98c379),
    tui::Color::hex(0xe5c07b), tui::Color::hex(0x61afef), tui::Color::hex(0xc678dd), tui::Color::hex(0x56b6c2),
};
constexpr Palette kLight{
    tui::Color::hex(0x383a42), tui::Color::hex(0x6b6c70), tui::Color::hex(0xb9463b), tui::Color::hex(0x3d7a3c),
    tui::Color::hex(0x936401), tui::Color::hex(0x0174a5), tui::Color::hex(0xa626a4), tui::Color::hex(0x07778d),
};

}  // namespace

StyleRule rule_for(int text_style) {
  if (text_style < 0 || text_style >= kTextStyleCount) return {};
  return kRules[static_cast<std::size_t>(text_style)];
}

const Palette& palette(bool dark) { return dark ? kDark : kLight; }

tui::Color colour_of(Role role, bool dark) {
  const Palette& p = palette(dark);
  switch (role) {
    case Role::Text: return p.text;
    case Role::Comment: return p.comment;
    case Role::Red: return p.red;
    case Role::Green: return p.green;
    case Role::Yellow: return p.yellow;
    case Role::Blue: return p.blue;
    case Role::Purple: return p.purple;
    case Role::Cyan: return p.cyan;
  }
  return p.text;
}

}  // namespace quor::highlight
