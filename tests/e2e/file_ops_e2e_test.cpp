// File operations in the real binary: a rename typed into the tree with F2, a move to the
// Trash (under an isolated HOME and XDG_DATA_HOME) confirmed with y, and the right-click menu.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "e2e_helpers.h"
#include "gitfix/git_fixture.h"
#include "pty/pty_session.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
namespace keys = pty::keys;

struct Session {
  gitfix::TempRepo repo;
  fs::path home;
  std::unique_ptr<pty::PtySession> s;

  void start() {
    home = repo.root() / "home";
    fs::create_directories(home);
    std::string error;
    s = pty::PtySession::start(
        {.program = QUOR_BINARY,
         .cwd = repo.path().string(),
         .env = pty::clean_env(home.string(), {"XDG_DATA_HOME=" + (home / "data").string(), e2efix::kConfirmAtOnce}),
         .cols = 100,
         .rows = 20},
        &error);
    ASSERT_TRUE(s) << error;
  }
  int row_with(std::string_view text) const {
    for (int y = 0; y < s->rows(); ++y)
      if (s->row_text(y).find(text) != std::string::npos) return y;
    return -1;
  }
  void quit() {
    s->send("q");
    auto st = s->wait_exit();
    ASSERT_TRUE(st);
    EXPECT_TRUE(st->success()) << st->describe();
  }
};

TEST(FileOpsEndToEnd, RenameTypedInTheTreeAndAMoveToTheTrashConfirmedWithY) {
  Session t;
  t.repo.write("notes.txt", "n\n");
  t.repo.write("old.txt", "o\n");
  t.repo.commit_all("first");
  t.start();
  ASSERT_TRUE(t.s->wait_for_text("old.txt")) << t.s->screen_text();

  t.s->send("j");  // notes.txt, then old.txt
  t.s->send(keys::fkey(2));
  t.s->send(keys::ctrl('u'));
  t.s->send("v.env");  // "v" types, it does not toggle select mode
  t.s->send(keys::kEnter);
  ASSERT_TRUE(t.s->wait_for_text("Renamed old.txt → v.env")) << t.s->screen_text();
  EXPECT_TRUE(fs::exists(t.repo.path() / "v.env"));

  // Once the tree lists it, the new name is selected: d asks, y moves it. Only the tree's
  // column counts: the preview's title and the toasts name the files too, the toasts for a
  // few seconds.
  auto in_tree = [&](std::string_view name) {
    for (int y = 0; y < t.s->rows(); ++y) {
      const std::string row = t.s->row_text(y);
      const std::size_t divider = row.find("\u2502");
      if (divider != std::string::npos && row.substr(0, divider).find(name) != std::string::npos) return true;
    }
    return false;
  };
  ASSERT_TRUE(t.s->wait_until([&] { return in_tree("v.env") && !in_tree("old.txt"); })) << t.s->screen_text();
  t.s->send("d");
  ASSERT_TRUE(t.s->wait_for_text("Move file `v.env` to Trash?")) << t.s->screen_text();
  ASSERT_TRUE(e2efix::send_until(*t.s, "y", [&] { return t.row_with("to Trash?") < 0; })) << t.s->screen_text();
  ASSERT_TRUE(t.s->wait_until([&] { return !in_tree("v.env"); })) << t.s->screen_text();
  EXPECT_FALSE(fs::exists(t.repo.path() / "v.env"));
  EXPECT_TRUE(fs::exists(t.home / "data" / "Trash" / "files" / "v.env"));
  EXPECT_TRUE(fs::exists(t.home / "data" / "Trash" / "info" / "v.env.trashinfo"));
  t.quit();
}

TEST(FileOpsEndToEnd, RightClickOpensTheMenuAndEscClosesIt) {
  Session t;
  t.repo.write("a.txt", "a\n");
  t.repo.commit_all("first");
  t.start();
  ASSERT_TRUE(t.s->wait_for_text("a.txt")) << t.s->screen_text();
  const int y = t.row_with("a.txt");
  t.s->send(keys::mouse_click(keys::Button::Right, 4, y));
  ASSERT_TRUE(t.s->wait_for_text("Reveal in file manager")) << t.s->screen_text();
  EXPECT_GE(t.row_with("Rename"), 0);
  t.s->send(keys::kEsc);
  ASSERT_TRUE(t.s->wait_until([&] { return t.row_with("Reveal in file manager") < 0; })) << t.s->screen_text();
  t.quit();
}

}  // namespace
}  // namespace quor
