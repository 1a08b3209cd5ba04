// Every text colour the themes draw reads on every background it is drawn on: a WCAG 2.x
// contrast of at least 4.5:1, in the dark and the light theme, named colours taken as the
// theme draws them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/base/theme.h"
#include "git/status.h"
#include "graph/graph_ui_scene.h"
#include "highlight/text_styles.h"
#include "tui/style.h"
#include "ui/graph/git_graph_panel.h"
#include "ui/widgets/status_colour.h"

namespace quor {
namespace {

using tui::Color;
namespace colors = tui::colors;

constexpr double kText = 4.5;

std::string hex(Color c) {
  char s[8];
  std::snprintf(s, sizeof s, "#%02x%02x%02x", c.r, c.g, c.b);
  return s;
}

// The terminal's own background, which the theme leaves unset and only knows to be dark or
// light: the ends of what terminals commonly use; or the theme's own when it paints one.
std::vector<Color> terminal_backgrounds(const Theme& th) {
  if (th.paints_background()) return {th.unset_bg};
  if (th.is_dark) return {Color::hex(0x000000), Color::hex(0x282c34)};
  return {Color::hex(0xffffff), Color::hex(0xfafafa)};
}

TEST(ContrastRatio, FollowsTheWcagFormula) {
  struct Case {
    std::uint32_t a, b;
    double ratio;
  } cases[] = {
      {0x000000, 0xffffff, 21.0}, {0xffffff, 0x000000, 21.0},
      {0x777777, 0x777777, 1.0},  {0x777777, 0xffffff, 4.48},  // the grey that just misses 4.5 on white
      {0x767676, 0xffffff, 4.54},                              // and the one that just makes it
      {0xff0000, 0xffffff, 4.00}, {0x0000ff, 0x000000, 2.44},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(contrast_ratio(Color::hex(c.a), Color::hex(c.b)), c.ratio, 0.01) << std::hex << c.a << " on " << c.b;
}

TEST(ThemeNamedColours, ResolveToTheThemesOwnValues) {
  for (const Theme& th : {Theme::dark(), Theme::light()}) {
    for (int n = 0; n < 16; ++n) {
      const Color named = Color::named(static_cast<tui::Named>(n));
      EXPECT_EQ(th.resolve(named), th.named[static_cast<std::size_t>(n)]);
      EXPECT_EQ(th.resolve(named).kind, Color::Kind::Rgb) << n;
    }
    EXPECT_EQ(th.resolve(Color::hex(0x123456)), Color::hex(0x123456));
    EXPECT_EQ(th.resolve(Color::reset()), Color::reset());
  }
  // Bold black on a label must not be left to terminals that brighten bold named colours.
  EXPECT_EQ(Theme::dark().resolve(colors::Black), Color::hex(0x000000));
}

struct Pair {
  std::string what;
  Color fg;
  std::vector<Color> bgs;
};

using ColourRole = Color Theme::*;

// Where a colour role is drawn as text: on some of the theme's backgrounds, and on the
// terminal's own where `terminal` is set.
struct DrawnOn {
  std::vector<ColourRole> roles;
  bool terminal = false;
};

// Every role that is drawn as text, and every background it is drawn on. `border` is only
// ever drawn as lines.
struct TextRole {
  const char* name;
  ColourRole fg;
  DrawnOn on;
};
const std::vector<TextRole>& text_roles() {
  // The rows of a list: plain (the terminal), picked out in a palette or menu, hovered.
  const std::vector<ColourRole> rows = {&Theme::marked_bg, &Theme::hover_bg};
  auto with = [&](std::vector<ColourRole> more) {
    more.insert(more.begin(), rows.begin(), rows.end());
    return more;
  };
  static const std::vector<TextRole> roles = {
      {"text",
       &Theme::text,
       {with({&Theme::bar_bg, &Theme::button_hover_bg, &Theme::danger_bg, &Theme::added_bg, &Theme::removed_bg,
              &Theme::match_bg, &Theme::current_match_bg}),
        true}},
      {"muted", &Theme::muted, {with({&Theme::bar_bg, &Theme::added_bg, &Theme::removed_bg}), true}},
      {"accent", &Theme::accent, {with({&Theme::bar_bg, &Theme::added_bg, &Theme::removed_bg}), true}},
      {"added", &Theme::added, {with({&Theme::added_bg}), true}},
      {"removed", &Theme::removed, {with({&Theme::removed_bg}), true}},
      {"warning", &Theme::warning, {{}, true}},
      {"caution", &Theme::caution, {{}, true}},
      {"bar_hint", &Theme::bar_hint, {{&Theme::bar_bg}, true}},
      {"active_tab", &Theme::active_tab, {{&Theme::active_tab_bg}}},
      {"on_badge", &Theme::on_badge, {{&Theme::primary_bg}}},
      {"on_accent", &Theme::on_accent, {{&Theme::accent}}},
  };
  return roles;
}

// The text colours of the frame and the backgrounds each is drawn on: the roles above, then
// the fixed named colours.
std::vector<Pair> drawn_pairs(const Theme& th) {
  const std::vector<Color> term = terminal_backgrounds(th);
  std::vector<Color> rows = term;  // list rows: plain, picked out and hovered
  rows.push_back(th.marked_bg);
  rows.push_back(th.hover_bg);
  std::vector<Pair> p;
  auto on = [&](std::string what, Color fg, std::vector<Color> bgs) {
    p.push_back({std::move(what), fg, std::move(bgs)});
  };

  for (const TextRole& role : text_roles()) {
    std::vector<Color> bgs = role.on.terminal ? term : std::vector<Color>{};
    for (ColourRole bg : role.on.roles) bgs.push_back(th.*bg);
    on(role.name, th.*role.fg, std::move(bgs));
  }

  // Lists of every tab: the change-status and tree marker colours.
  for (git::FileStatus s : {git::FileStatus::Modified, git::FileStatus::Added, git::FileStatus::Deleted,
                            git::FileStatus::Renamed, git::FileStatus::Untracked, git::FileStatus::Conflicted})
    on("status " + std::to_string(int(s)) + " on rows", ui::status_colour(s), rows);
  on("staged count on rows", colors::Blue, rows);
  on("commit id on rows", colors::Yellow, rows);
  on("error text", colors::Red, rows);
  for (Color lane : {colors::Cyan, colors::Magenta, colors::Green, colors::Yellow, colors::Blue, colors::Red})
    on("graph lane " + hex(th.resolve(lane)) + " on rows", lane, rows);

  // Reference labels and buttons: each on its own background, which it keeps on every row.
  for (auto kind : {graph_text::LabelKind::Head, graph_text::LabelKind::Branch, graph_text::LabelKind::Remote,
                    graph_text::LabelKind::Tag}) {
    const tui::Style s = ui::git_graph_panel::label_style(kind, th);
    on("label " + std::to_string(int(kind)), *s.fg, {*s.bg});
  }
  on("push / confirm button", th.on_badge, {colors::Green, colors::Red, colors::Yellow});
  on("cancel button", colors::White, {colors::DarkGray});

  // The status row's fixed colours.
  for (Color toast : {colors::Cyan, colors::Yellow, colors::Red})
    on("toast " + hex(th.resolve(toast)), toast, {th.bar_bg});
  on("SELECT badge", th.on_badge, {colors::Yellow});
  on("help keys", colors::Yellow, term);

  // Every syntax colour on the terminal and on added and removed lines.
  using highlight::Role;
  for (Role r :
       {Role::Text, Role::Comment, Role::Red, Role::Green, Role::Yellow, Role::Blue, Role::Purple, Role::Cyan}) {
    std::vector<Color> bgs = term;
    bgs.push_back(th.added_bg);
    bgs.push_back(th.removed_bg);
    on("syntax " + std::to_string(int(r)), highlight::colour_of(r, th.is_dark), bgs);
  }
  return p;
}

TEST(ThemeContrast, EveryTextPairReadsInBothThemes) {
  for (const Theme& th : {Theme::dark(), Theme::light(), Theme::own_background()}) {
    for (const Pair& pair : drawn_pairs(th)) {
      for (Color bg : pair.bgs) {
        const Color f = th.resolve(pair.fg), b = th.resolve(bg);
        ASSERT_EQ(f.kind, Color::Kind::Rgb) << pair.what;
        ASSERT_EQ(b.kind, Color::Kind::Rgb) << pair.what;
        EXPECT_GE(contrast_ratio(f, b), kText)
            << (th.is_dark ? "dark: " : "light: ") << pair.what << ": " << hex(f) << " on " << hex(b);
      }
    }
  }
}

// A selected row stands out plainly: from the background (3:1, as a control's outline must),
// from a hovered row and, while its list is not focused, still from both (1.5:1); the text on
// it reads (4.5:1).
TEST(ThemeContrast, SelectionStandsOutFromTheBackgroundAndFromHover) {
  for (const Theme& th : {Theme::dark(), Theme::light(), Theme::own_background()}) {
    const std::string name = th.paints_background() ? "own background" : th.is_dark ? "dark" : "light";
    const Color hover = th.resolve(th.hover_bg);
    for (Color bg : terminal_backgrounds(th)) {
      EXPECT_GE(contrast_ratio(th.selection.bg, bg), 3.0) << name << ": selection on " << hex(bg);
      EXPECT_GE(contrast_ratio(th.selection_unfocused.bg, bg), 1.2) << name << ": unfocused selection on " << hex(bg);
    }
    EXPECT_GE(contrast_ratio(th.selection.bg, hover), 1.5) << name;
    EXPECT_GE(contrast_ratio(th.selection_unfocused.bg, hover), 1.5) << name;
    EXPECT_GE(contrast_ratio(th.selection.bg, th.selection_unfocused.bg), 1.5) << name;
    for (const Theme::RowLook& look : {th.selection, th.selection_unfocused}) {
      EXPECT_GE(contrast_ratio(look.fg, look.bg), kText) << name << ": " << hex(look.fg) << " on " << hex(look.bg);
      // A find match on a selected row keeps its own colours.
      EXPECT_GE(contrast_ratio(th.resolve(th.text), th.resolve(th.current_match_bg)), kText) << name;
    }
  }
}

// The Graph list as build_row colours it: many lanes, every kind of label, in every state a
// row can be in. Blank spans carry no text to read.
TEST(ThemeContrast, GraphRowsReadWhenPlainHoveredSelectedAndInARange) {
  using graphui::commit;
  using graphui::oid;
  for (const Theme& th : {Theme::dark(), Theme::light()}) {
    graphui::GraphUiScene s;
    s.theme = th;
    // h merges g, f, e, d, c, b: seven lanes open at once.
    std::vector<CommitInfo> history;
    CommitInfo h = commit('h', "Merge everything");
    h.parents = {oid('g'), oid('f'), oid('e'), oid('d'), oid('c'), oid('b')};
    history.push_back(h);
    for (char c = 'g'; c >= 'b'; --c) {
      CommitInfo ci = commit(c, std::string("Side ") + c);
      ci.parents = {oid('a')};
      history.push_back(ci);
    }
    history.push_back(commit('a', "Root"));
    s.set_history(history);
    s.graph().refs[oid('h')] = {git::ref_label::Head{}, git::ref_label::Branch{"main"},
                                git::ref_label::RemoteBranch{"origin/main"}, git::ref_label::Tag{"v1"}};
    s.graph().head_oid = oid('h');

    struct State {
      const char* name;
      std::size_t selected;
      std::optional<std::size_t> anchor;
      bool hovered, focused;
    } states[] = {
        {"plain", 7, std::nullopt, false, true},
        {"hovered", 7, std::nullopt, true, true},
        {"selected", 0, std::nullopt, false, true},
        {"selected, unfocused", 0, std::nullopt, false, false},
        {"selected and hovered", 0, std::nullopt, true, true},
        {"in a range", 0, 3, false, true},
    };
    for (const State& st : states) {
      s.select(st.selected);
      s.graph().anchor = st.anchor;
      for (std::size_t row : {std::size_t{0}, std::size_t{1}}) {
        for (const tui::Span& sp : ui::git_graph_panel::build_row(s.state, th, row, 100, st.hovered, 0, st.focused)) {
          if (sp.text.find_first_not_of(' ') == std::string::npos) continue;
          const Color f = th.resolve(sp.style.fg.value_or(th.text));
          const std::vector<Color> bgs =
              sp.style.bg ? std::vector<Color>{th.resolve(*sp.style.bg)} : terminal_backgrounds(th);
          for (Color b : bgs)
            EXPECT_GE(contrast_ratio(f, b), kText) << (th.is_dark ? "dark, " : "light, ") << st.name << ", row " << row
                                                   << ": \"" << sp.text << "\" " << hex(f) << " on " << hex(b);
        }
      }
    }
  }
}

}  // namespace
}  // namespace quor
