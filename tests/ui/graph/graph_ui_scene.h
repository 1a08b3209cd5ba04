// A Graph-tab scene for the drawing tests: an App on a real repository (so that requests have
// somewhere to go) whose graph and detail state the test sets by hand, drawn into a buffer.
//
//   GraphUiScene s;
//   s.set_history({commit('c', "third"), commit('b', "second"), commit('a', "first")});
//   tui::Buffer buf = s.draw_list(60, 10);
//   EXPECT_EQ(graphui::rtrim(buf.row_text(0)), "● ccccccc …");
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "appfix/app_fixture.h"
#include "gitfix/git_fixture.h"
#include "git/graph.h"
#include "tui/buffer.h"
#include "tui/terminal.h"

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

struct GraphUiScene {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  std::unique_ptr<App> app;

  GraphUiScene() {
    repo.write("a.txt", "1\n");
    repo.commit_all("init");
    app = std::make_unique<App>(Theme::dark(), AppOptions{repo.path(), {}});
  }

  GitGraphState& graph() { return app->graph.git_graph; }
  CommitDetailState& detail() { return app->graph.commit_detail; }

  // The list as a load would install it, row 0 selected.
  void set_history(std::vector<CommitInfo> commits) {
    GitGraphState& g = graph();
    g.rows = git::build_graph(std::move(commits));
    g.selected = 0;
    g.selected_oid = g.rows.empty() ? std::nullopt : std::optional(g.rows[0].commit.id);
    g.anchor.reset();
    g.head_known = true;
  }
  void select(std::size_t row) {
    graph().selected = row;
    graph().selected_oid = graph().rows[row].commit.id;
  }

  // Draws `render(frame, app, area)` into a fresh buffer of w x h, registry emptied first.
  template <class Render>
  tui::Buffer draw(std::uint16_t w, std::uint16_t h, Render render) {
    tui::Buffer buf(tui::Rect{0, 0, w, h});
    tui::Frame frame(buf);
    app->hit_registry.clear();
    render(frame, *app, tui::Rect{0, 0, w, h});
    return buf;
  }
};

}  // namespace quor::graphui
