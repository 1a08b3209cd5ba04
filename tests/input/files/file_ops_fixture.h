// A real repository with an App on it and its real workers, for the file-operation tests:
// HOME and the Trash in a temp dir, keys routed as the event loop routes them, and the input
// batches and the clock moved by hand.
//
//   repo:  a/x.txt  b/y.txt  c.txt  d.txt      (committed)
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "appfix/app_fixture.h"
#include "gitfix/git_fixture.h"
#include "input/modes.h"
#include "term/event.h"

namespace quor::fileops {

namespace fs = std::filesystem;

struct World {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  appfix::ManualClock clock;
  std::optional<std::string> saved_xdg;
  std::unique_ptr<App> app;

  World() {
    if (const char* x = std::getenv("XDG_DATA_HOME")) saved_xdg = x;
    ::setenv("XDG_DATA_HOME", (env.home() / "data").c_str(), 1);
    repo.write("a/x.txt", "x\n");
    repo.write("b/y.txt", "y\n");
    repo.write("c.txt", "c\n");
    repo.write("d.txt", "d\n");
    repo.commit_all("first");
    app = std::make_unique<App>(Theme::dark(), AppOptions{repo.path(), clock.fn()});
    settle();
  }
  ~World() {
    app.reset();
    if (saved_xdg) ::setenv("XDG_DATA_HOME", saved_xdg->c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  fs::path trash() const { return env.home() / "data" / "Trash"; }
  void settle() { ASSERT_TRUE(appfix::settle(*app)); }

  // Lists the tree again and waits for it.
  void reload() {
    app->files.refresh_file_tree();
    settle();
  }
  std::size_t row(std::string_view path) const {
    const auto& rows = app->files.tree.entries();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].path == path) return i;
    ADD_FAILURE() << "no row " << path;
    return rows.size();
  }
  void select(std::string_view path) { app->files.tree.select(row(path)); }
  std::string selected() const {
    auto p = app->files.tree.selected_path();
    return p ? p->string() : "<none>";
  }

  // One key through the whole routing, as the event loop hands it over.
  void key(term::KeyEvent k) { input::handle_event(k, *app, {}); }
  void type(std::string_view text) {
    for (char c : text) key(term::KeyEvent::character(static_cast<unsigned char>(c)));
  }
  void enter() { key(term::KeyEvent::key(term::KeyCode::Enter)); }
  // The end of the current input batch (the loop draws a frame after it).
  void end_batch() { input::EventBatch(*app).finish(*app); }

  std::string last_toast() const { return app->toasts.empty() ? "" : app->toasts.back().message; }
  bool exists(std::string_view rel) const {
    std::error_code ec;
    return fs::symlink_status(repo.path() / rel, ec).type() != fs::file_type::not_found;
  }
};

}  // namespace quor::fileops
