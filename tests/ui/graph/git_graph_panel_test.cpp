// The commit list: what a row shows at which width, its colours in and out of a range and
// under the pointer, the click regions, the empty and failed states, and scrolling.
#include "ui/graph/git_graph_panel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "graph_ui_scene.h"
#include "tui/width.h"

namespace quor::ui::git_graph_panel {
namespace {

using graphui::commit;
using graphui::GraphUiScene;
using graphui::oid;
using graphui::rtrim;
using graphui::screen;
using ::testing::ElementsAre;
namespace colors = tui::colors;

constexpr std::int64_t kNow = 1'700'000'000;

std::string text_of(const std::vector<tui::Span>& spans) {
  std::string out;
  for (const auto& s : spans) out += s.text;
  return out;
}

const tui::Span& span_with(const std::vector<tui::Span>& spans, std::string_view text) {
  for (const auto& s : spans)
    if (s.text == text) return s;
  ADD_FAILURE() << "no span \"" << text << "\" in \"" << text_of(spans) << "\"";
  return spans.front();
}

TEST(GraphList, AuthorAndAgeAppearFromSixtyColumns) {
  GraphUiScene s;
  s.set_history({commit('b', "Add the parser", kNow - 3 * 86400), commit('a', "Initial", kNow - 400 * 86400)});
  s.graph().refs[oid('b')] = {git::ref_label::Head{}, git::ref_label::Branch{"main"}};
  s.graph().refs[oid('a')] = {git::ref_label::RemoteBranch{"origin/main"}, git::ref_label::Tag{"v1.0"}};
  s.graph().head_oid = oid('b');

  EXPECT_EQ(text_of(build_row(s.state, s.theme, 0, 59, false, kNow)), "● bbbbbbb  HEAD   main  Add the parser");
  EXPECT_EQ(text_of(build_row(s.state, s.theme, 0, 60, false, kNow)),
            "● bbbbbbb Ada Lovelace   3d  HEAD   main  Add the parser");
  EXPECT_EQ(text_of(build_row(s.state, s.theme, 1, 60, false, kNow)),
            "● aaaaaaa Ada Lovelace   1y  origin/main   tag: v1.0  Initial");

  // The summary's budget: width − 40 from 60 columns, width − 14 below, never negative.
  s.set_history({commit('a', std::string(100, 's'), kNow)});
  s.graph().refs.clear();
  EXPECT_EQ(tui::str_width(span_with(build_row(s.state, s.theme, 0, 60, false, kNow), std::string(19, 's') + "…").text),
            20u);
  EXPECT_EQ(text_of(build_row(s.state, s.theme, 0, 20, false, kNow)), "● aaaaaaa sssss…");
  EXPECT_EQ(text_of(build_row(s.state, s.theme, 0, 5, false, kNow)), "● aaaaaaa ");

  // A 13-character author: 11 characters and "…", in a field of 12.
  s.graph().rows[0].commit.author = "Charles Babba";
  EXPECT_EQ(text_of(build_row(s.state, s.theme, 0, 60, false, kNow)).substr(0, 32), "● aaaaaaa Charles Bab…  now ");
}

TEST(GraphList, LanesLabelsRangeAndPointerStyles) {
  GraphUiScene s;
  // d is a merge of c and b; b and c both have a as parent.
  CommitInfo d = commit('d', "Merge");
  d.parents = {oid('c'), oid('b')};
  CommitInfo b = commit('b', "Side");
  b.parents = {oid('a')};
  s.set_history({d, commit('c', "Main"), b, commit('a', "Root")});
  s.graph().refs[oid('d')] = {git::ref_label::Head{}};
  s.graph().head_oid = oid('d');
  const Theme& th = s.theme;

  // Row 0 unselected: the lanes' own colours (a selected row is one bar, below).
  s.select(3);
  auto row0 = build_row(s.state, s.theme, 0, 40, false, kNow);
  EXPECT_EQ(text_of(row0).substr(0, std::string("●╮").size()), "●╮");
  EXPECT_EQ(row0[0].style.fg, colors::Cyan);
  EXPECT_TRUE(tui::has(row0[0].style.add, tui::Modifier::Bold)) << "HEAD's node is bold";
  EXPECT_EQ(row0[1].style.fg, colors::Magenta);
  auto row1 = build_row(s.state, s.theme, 1, 40, false, kNow);
  EXPECT_TRUE(tui::has(row1[0].style.add, tui::Modifier::Dim)) << "other nodes are dim";

  // A range rows 0..2 with the anchor at 2: the marker on the anchor row, the range's rows on
  // the selection background, the selected one bold too.
  s.select(0);
  s.graph().anchor = 2;
  auto anchor_row = build_row(s.state, s.theme, 2, 40, false, kNow);
  EXPECT_EQ(anchor_row[0].text, "▌");
  EXPECT_EQ(anchor_row[0].style.fg, th.accent);
  for (const auto& sp : anchor_row) {
    EXPECT_EQ(sp.style.bg, th.marked_bg) << sp.text;
    EXPECT_FALSE(tui::has(sp.style.add, tui::Modifier::Bold) && sp.text == "Side");
  }
  for (const auto& sp : build_row(s.state, s.theme, 0, 40, false, kNow)) {
    // The selected commit: one bar in the selection's colours; the label keeps its own
    // background, the one its text is chosen to read on.
    EXPECT_EQ(sp.style.bg, sp.text == " HEAD " ? colors::Cyan : th.selection.bg) << sp.text;
    if (sp.text != " HEAD ") { EXPECT_EQ(sp.style.fg, th.selection.fg) << sp.text; }
    EXPECT_TRUE(tui::has(sp.style.add, tui::Modifier::Bold)) << sp.text;
  }
  EXPECT_NE(build_row(s.state, s.theme, 0, 40, false, kNow)[0].text, "▌");
  EXPECT_FALSE(build_row(s.state, s.theme, 3, 40, false, kNow)[0].style.bg) << "outside the range";

  // A range of one commit draws no range at all.
  s.graph().anchor = 0;
  EXPECT_NE(build_row(s.state, s.theme, 0, 40, false, kNow)[0].text, "▌");
  EXPECT_EQ(build_row(s.state, s.theme, 1, 40, false, kNow)[0].style.bg, std::nullopt);

  // Under the pointer: labels keep their colours, the rest takes the hover background.
  s.graph().anchor.reset();
  s.select(3);
  auto hovered = build_row(s.state, s.theme, 0, 40, true, kNow);
  EXPECT_EQ(span_with(hovered, " HEAD ").style.bg, colors::Cyan);
  EXPECT_EQ(span_with(hovered, "Merge").style.bg, th.hover_bg);
}

TEST(GraphList, ClickRegionsStayInsideTheListAndShiftExtends) {
  GraphUiScene s;
  s.set_history({commit('b', std::string(200, 'x')), commit('a', "Root")});
  for (std::uint16_t w : {0, 1, 5, 12, 20, 60}) {
    SCOPED_TRACE(w);
    s.draw(w + 10, 5, [&](const Canvas& c, tui::Rect) {
      render(c, s.state, s.graph().view, s.look(), tui::Rect{3, 1, w, 3});
    });
    for (const Region& r : s.hits.regions()) {
      EXPECT_GE(r.x, 3);
      EXPECT_LE(r.x + r.width, 3 + w);
    }
  }
  s.draw(40, 4, [&](const Canvas& c, tui::Rect area) { render(c, s.state, s.graph().view, s.look(), area); });
  auto hit = s.hits.hit_test(2, 1);
  ASSERT_TRUE(hit);
  const auto& cmd = std::get<click::Command>(*hit);
  EXPECT_EQ(cmd.command, (Command{"git.selectCommit", Value(Value::Map{{"oid", Value(oid('a'))}})}));
  ASSERT_TRUE(cmd.shift_click);
  EXPECT_EQ(cmd.shift_click->id, "git.graph.extendToCommit");
  EXPECT_FALSE(s.hits.hit_test(2, 2)) << "no region below the last row";
}

TEST(GraphList, EmptyFailedAndHostileHistories) {
  GraphUiScene s;
  auto draw = [&] {
    return screen(
        s.draw(40, 3, [&](const Canvas& c, tui::Rect a) { render(c, s.state, s.graph().view, s.look(), a); }));
  };
  s.set_history({});
  EXPECT_THAT(draw(), ElementsAre("  (no commits)"));
  s.state.graph_slot.settle_error("could not find repository at '/gone'");
  EXPECT_THAT(draw(), ElementsAre("  could not find repository at '/gone'"));

  // Whatever a repository holds, a row stays one line of the list's width.
  s.state.graph_slot.settle_ok();
  CommitInfo c = commit('a', "tab\there\rcr\x1b[2J\nnl");
  c.author = "A\tB\r\n";
  s.set_history({c});
  s.graph().refs[oid('a')] = {git::ref_label::Branch{"x\ty"}};
  const auto rows = draw();
  ASSERT_EQ(rows.size(), 1u);
  for (unsigned char ch : rows[0]) EXPECT_GE(ch, 0x20) << rows[0];
}

TEST(GraphList, TheListFollowsTheSelectionOnlyWhenItMoves) {
  GraphUiScene s;
  std::vector<CommitInfo> commits;
  for (char c = 'z'; c >= 'a'; --c) commits.push_back(commit(c, std::string(1, c)));
  s.set_history(commits);
  auto first_row = [&] {
    auto buf = s.draw(30, 5, [&](const Canvas& c, tui::Rect a) { render(c, s.state, s.graph().view, s.look(), a); });
    return rtrim(buf.row_text(0));
  };
  EXPECT_EQ(first_row(), "● zzzzzzz z");
  s.select(10);  // row 10 ("p") comes into view at the bottom
  EXPECT_EQ(first_row(), "● ttttttt t");
  s.graph().view.list.scroll = 0;  // the wheel: the selection stays out of view
  EXPECT_EQ(first_row(), "● zzzzzzz z");
  s.graph().view.list.scroll = 1000;  // clamped to the last page
  EXPECT_EQ(first_row(), "● eeeeeee e");
}

// An octopus of `n` parents over one base: n lanes open on every row between.
std::vector<CommitInfo> octopus(std::size_t n) {
  auto info = [](std::size_t k, std::string summary) {
    char id[41];
    std::snprintf(id, sizeof id, "%040zx", k + 0xabc0000);
    CommitInfo c;
    c.id = id;
    c.short_id = c.id.substr(33);
    c.author = "Ada";
    c.summary = std::move(summary);
    return c;
  };
  std::vector<CommitInfo> out;
  CommitInfo merge = info(999, "Merge everything");
  for (std::size_t k = 0; k < n; ++k) merge.parents.push_back(info(k, "").id);
  out.push_back(merge);
  for (std::size_t k = 0; k < n; ++k) {
    CommitInfo c = info(k, "line " + std::to_string(k));
    c.parents = {info(998, "").id};
    out.push_back(c);
  }
  out.push_back(info(998, "Base"));
  return out;
}

// Lanes wider than a third of the list are folded: every row keeps its id and subject in view,
// markers say where lanes (or the row's node) are folded away, the window follows the selected
// node and scrolls sideways, and the footer says which lanes and which row are shown.
TEST(GraphList, WideLanesAreFoldedSoTheTextStaysInView) {
  GraphUiScene s;
  s.set_history(octopus(60));
  s.graph().complete = true;
  auto draw = [&] {
    return s.draw(60, 20, [&](const Canvas& c, tui::Rect a) { render(c, s.state, s.graph().view, s.look(), a); });
  };
  auto at = [](const std::string& line, std::string_view what) {
    return tui::str_width(line.substr(0, line.find(what)));
  };

  tui::Buffer buf = draw();
  const auto& rows = s.graph().rows;
  // 20 columns for the lanes: 19 lanes and the marker on the right.
  EXPECT_EQ(
      buf.row_text(0).substr(0, buf.row_text(0).find(' ')), "●" + [] {
        std::string r;
        for (int i = 0; i < 18; ++i) r += "╮";
        return r;
      }() + "›");
  for (std::uint16_t y = 0; y < 19; ++y) {
    const std::string line = buf.row_text(y);
    ASSERT_NE(line.find(rows[y].commit.short_id), std::string::npos) << line;
    EXPECT_EQ(at(line, rows[y].commit.short_id), 21u) << line;
    if (y >= 1) { EXPECT_NE(line.find(rows[y].commit.summary), std::string::npos) << line; }
  }
  EXPECT_NE(buf.row_text(1).find("●"), std::string::npos);
  EXPECT_EQ(rtrim(buf.row_text(19)),
            std::string(60 - tui::str_width("lanes 1–19 of 60 · 1 of 62 "), ' ') + "lanes 1–19 of 60 · 1 of 62");

  // A selection whose node is folded away brings it into the lanes shown.
  s.select(40);  // line 39, in lane 39
  buf = draw();
  EXPECT_EQ(s.graph().view.lane_scroll, 22u);
  const std::string selected = buf.row_text(18);
  ASSERT_NE(selected.find(rows[40].commit.short_id), std::string::npos) << selected;
  EXPECT_EQ(selected.substr(0, std::string("‹").size()), "‹");
  EXPECT_EQ(at(selected, "●"), 18u) << selected;
  EXPECT_EQ(at(selected, "›"), 19u) << selected;
  EXPECT_EQ(buf.row_text(0).substr(0, std::string("«").size()), "«") << "line 21's node is left of the lanes shown";
  EXPECT_NE(buf.row_text(19).find("lanes 23–40 of 60 · 41 of 62"), std::string::npos) << buf.row_text(19);

  // Sideways, clamped to the last lanes: the window stays put until the selection moves again.
  s.graph().view.lane_scroll = 1000;
  buf = draw();
  EXPECT_EQ(s.graph().view.lane_scroll, 42u);
  EXPECT_NE(buf.row_text(19).find("lanes 43–60 of 60"), std::string::npos) << buf.row_text(19);
  EXPECT_EQ(at(buf.row_text(18), "«"), 0u) << "the selected node is folded away on the left now";

  // A list too narrow for both: the position alone.
  buf = s.draw(24, 20, [&](const Canvas& c, tui::Rect a) { render(c, s.state, s.graph().view, s.look(), a); });
  EXPECT_EQ(rtrim(buf.row_text(19)), std::string(24 - 9, ' ') + "41 of 62");

  // Narrow histories draw as before: no markers, no lane count.
  s.set_history({commit('b', "second"), commit('a', "first")});
  s.graph().complete = false;
  s.graph().view.lane_scroll = 7;
  buf = draw();
  EXPECT_EQ(buf.row_text(0).find("● bbbbbbb Ada Lovelace"), 0u) << buf.row_text(0);
  EXPECT_EQ(buf.row_text(19).find("lanes"), std::string::npos);
  EXPECT_NE(buf.row_text(19).find("1 of 2+"), std::string::npos) << "more history beyond the rows loaded";
}

// A commit carrying 100,000 tags: its row makes the labels the line can show, not all.
TEST(GraphList, ARowMakesOnlyTheLabelsItsLineShows) {
  GraphUiScene s;
  s.set_history({commit('b', "second"), commit('a', "first")});
  auto& labels = s.graph().refs[oid('b')];
  for (int i = 0; i < 100'000; ++i) labels.push_back(git::ref_label::Tag{"t" + std::to_string(i)});
  const auto spans = build_row(s.state, s.theme, 0, 60, false, kNow);
  EXPECT_LE(spans.size(), 60u);
  EXPECT_NE(text_of(spans).find(" tag: t0   tag: t1 "), std::string::npos) << text_of(spans);
}

// The panel draws the tab's state alone: no App, no worker, no clock but the age's.
TEST(GraphList, DrawsAStateBuiltByHand) {
  GraphUiScene s;
  s.set_history({commit('c', "third"), commit('b', "second"), commit('a', "first")});
  s.graph().refs[oid('c')] = {git::ref_label::Head{}, git::ref_label::Branch{"main"}};
  s.select(1);
  s.pointer = std::make_pair(std::uint16_t{5}, std::uint16_t{2});
  const tui::Buffer buf =
      s.draw(40, 5, [&](const Canvas& c, tui::Rect a) { render(c, s.state, s.graph().view, s.look(true), a); });
  EXPECT_THAT(screen(buf), ElementsAre("● ccccccc  HEAD   main  third", "● bbbbbbb second", "● aaaaaaa first"));
  EXPECT_EQ(buf.cell(2, 0)->bg, tui::Color{});
  EXPECT_EQ(buf.cell(11, 0)->bg, colors::Cyan) << "HEAD's label";
  EXPECT_EQ(buf.cell(2, 1)->bg, s.theme.selection.bg) << "the selected row";
  EXPECT_EQ(buf.cell(2, 2)->bg, s.theme.hover_bg) << "the row under the pointer";
  EXPECT_EQ(s.graph().view.scroll_follow, 1u) << "the selection the list followed";
  EXPECT_EQ(s.graph().view.list.height, 5u);
  EXPECT_EQ(s.hits.regions().size(), 3u);
  // Without the keyboard focus the selection takes the quieter colour.
  const tui::Buffer unfocused =
      s.draw(40, 5, [&](const Canvas& c, tui::Rect a) { render(c, s.state, s.graph().view, s.look(false), a); });
  EXPECT_EQ(unfocused.cell(2, 1)->bg, s.theme.selection_unfocused.bg);
  EXPECT_NE(unfocused.cell(2, 1)->bg, s.theme.hover_bg) << "still unlike a hovered row";
}

}  // namespace
}  // namespace quor::ui::git_graph_panel
