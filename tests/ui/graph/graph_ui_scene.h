// A Graph-tab scene for the drawing tests: the tab's state built by hand and drawn into a
// buffer, without an App and without threads (the panels draw a `const GraphState&`).
//
//   GraphUiScene s;
//   s.set_history({commit('c', "third"), commit('b', "second"), commit('a', "first")});
//   tui::Buffer buf = s.draw(60, 10, [&](const ui::Canvas& c, tui::Rect a) { ... render(c, s.state, ...); });
//   EXPECT_EQ(graphui::rtrim(buf.row_text(0)), "● ccccccc …");
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/base/hit_test.h"
#include "app/base/theme.h"
#include "app/find/find_state.h"
#include "app/graph/graph_tab.h"
#include "core/i18n.h"
#include "git/graph.h"
#include "tui/buffer.h"
#include "ui/base/panel.h"

namespace quor::graphui {

inline std::string oid(char c) { return std::string(40, c); }

// A commit with id "cccc…", parent "bbbb…" (none for 'a'), by "Ada Lovelace".
inline CommitInfo commit(char c, std::string summary, std::int64_t time = 0) {
  CommitInfo info;
  info.id = oid(c);
  info.short_id = info.id.substr(0, 7);
  if (c > 'a') info.parents = {oid(static_cast<char>(c - 1))};
  info.author = "Ada Lovelace";
  info.email = "ada@example.com";
  info.summary = std::move(summary);
  info.time = time;
  return info;
}

inline std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

inline std::vector<std::string> screen(const tui::Buffer& buf) {
  std::vector<std::string> out;
  for (std::uint16_t y = 0; y < buf.area().height; ++y) out.push_back(rtrim(buf.row_text(y)));
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// The list as a load would install it, row 0 selected.
inline void set_history(GitGraphState& g, std::vector<CommitInfo> commits) {
  g.rows = git::build_graph(std::move(commits));
  g.selected = 0;
  g.selected_oid = g.rows.empty() ? std::nullopt : std::optional(g.rows[0].commit.id);
  g.anchor.reset();
  g.head_known = true;
}

struct GraphUiScene {
  GraphState state;
  Theme theme = Theme::dark();
  HitTestRegistry hits;
  SearchState find;  // no find running
  std::optional<std::pair<std::uint16_t, std::uint16_t>> pointer;

  GraphUiScene() { i18n::set_lang_for_testing(i18n::Lang::English); }
  ~GraphUiScene() { i18n::set_lang_for_testing(std::nullopt); }

  GitGraphState& graph() { return state.git_graph; }
  CommitDetailState& detail() { return state.commit_detail; }
  ui::PanelLook look(bool focused = false) const { return ui::PanelLook{theme, focused, pointer, &find}; }

  void set_history(std::vector<CommitInfo> commits) { graphui::set_history(graph(), std::move(commits)); }
  void select(std::size_t row) {
    graph().selected = row;
    graph().selected_oid = graph().rows[row].commit.id;
  }

  // Draws `render(canvas, area)` into a fresh buffer of w x h, the click regions emptied first.
  template <class Render>
  tui::Buffer draw(std::uint16_t w, std::uint16_t h, Render render) {
    tui::Buffer buf(tui::Rect{0, 0, w, h});
    hits.clear();
    render(ui::Canvas{buf, hits}, tui::Rect{0, 0, w, h});
    return buf;
  }
};

}  // namespace quor::graphui
