// The inline editor and the delete prompt on a real repository with real workers: names
// validated before any task, creates and renames that select their result, collisions and
// failures that keep what was typed, the editor following its row across reloads, and a
// confirmation that only a deliberate "y" gives.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "app/files/files_tasks.h"
#include "file_ops_fixture.h"
#include "ui/screen.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using fileops::World;
using term::KeyCode;
using term::KeyEvent;
using term::Mods;

TEST(ValidateBasename, TrimsAndRefusesWhatCannotBeOneEntry) {
  using E = i18n::EditError;
  struct Case {
    std::string_view input;
    std::variant<std::string, E> want;
  };
  const Case cases[] = {
      {"  notes.md  ", std::string("notes.md")},
      {".env", std::string(".env")},
      {"v", std::string("v")},
      {"日本 語.txt", std::string("日本 語.txt")},
      {"", E::EmptyOrDot},
      {"   ", E::EmptyOrDot},
      {".", E::EmptyOrDot},
      {" .. ", E::EmptyOrDot},
      {"a/b", E::ForbiddenChar},
      {"a\\b", E::ForbiddenChar},
      {std::string_view("a\0b", 3), E::ForbiddenChar},
      {"a\x1b[31m", E::ForbiddenChar},
      {"a\x7f", E::ForbiddenChar},
      {"a\xc2\x9b", E::ForbiddenChar},  // U+009B, a C1 control
      {"bad\xff", E::ForbiddenChar},
  };
  for (const Case& c : cases) {
    auto got = validate_basename(c.input);
    if (auto* name = std::get_if<std::string>(&c.want)) {
      ASSERT_TRUE(std::holds_alternative<std::string>(got)) << c.input;
      EXPECT_EQ(std::get<std::string>(got), *name);
    } else {
      ASSERT_TRUE(std::holds_alternative<TreeEditError>(got)) << c.input;
      EXPECT_EQ(std::get<TreeEditError>(got).kind, std::get<E>(c.want)) << c.input;
    }
  }
}

TEST(TreeEdit, CreatesATypedNameNextToTheSelectedFileOrInsideTheSelectedFolderAndSelectsIt) {
  World w;
  // A file selected: the new file goes to the root beside it; the "v" reaches the editor.
  w.select("c.txt");
  w.app->files.begin_create(false);
  ASSERT_TRUE(w.app->files.tree_edit.active);
  w.type("  .env.v  ");
  EXPECT_FALSE(w.app->select_mode);
  w.enter();
  w.settle();
  EXPECT_TRUE(w.exists(".env.v"));
  EXPECT_EQ(w.last_toast(), "Created .env.v");
  EXPECT_FALSE(w.app->files.tree_edit.active);
  EXPECT_EQ(w.selected(), ".env.v");

  // A collapsed folder selected: it opens, the editor is its first child, the folder is made
  // inside it.
  w.select("b");
  w.app->files.begin_create(true);
  w.settle();
  EXPECT_TRUE(w.app->files.tree.entries()[w.row("b")].is_expanded);
  EXPECT_EQ(w.app->files.tree_edit.parent_dir, w.repo.path() / "b");
  w.type("sub");
  w.enter();
  w.settle();
  EXPECT_TRUE(fs::is_directory(w.repo.path() / "b" / "sub"));
  EXPECT_EQ(w.last_toast(), "Created folder sub");
  EXPECT_EQ(w.selected(), "b/sub");
}

TEST(TreeEdit, RefusedNamesKeepTheEditorOpenAndSendNothing) {
  World w;
  ASSERT_EQ(::symlink("nowhere", (w.repo.path() / "dangling").c_str()), 0);
  w.reload();
  struct Case {
    std::string typed;
    std::string error;
  };
  const Case cases[] = {
      {".", "Name cannot be empty or `.` / `..`"},
      {"  ", "Name cannot be empty or `.` / `..`"},
      {"a\\b", "Name cannot contain `/`, `\\`, or control chars"},
      {"d.txt", "`d.txt` already exists"},
      {"a", "`a` already exists"},
      {"dangling", "`dangling` already exists"},  // a link to nothing is something there
  };
  for (const Case& c : cases) {
    w.app->files.tree.select(w.app->files.tree.entries().size());
    w.app->files.begin_create(false);
    w.type(c.typed);
    w.enter();
    const auto& e = w.app->files.tree_edit;
    ASSERT_TRUE(e.active) << c.typed;
    ASSERT_TRUE(e.error) << c.typed;
    EXPECT_EQ(i18n::tree_edit_error(e.error->kind, e.error->name), c.error);
    EXPECT_FALSE(w.app->files.mutation_slot.in_flight) << c.typed;
    w.key(KeyEvent::key(KeyCode::Left));  // any key clears the error line
    EXPECT_FALSE(w.app->files.tree_edit.error);
    EXPECT_EQ(w.app->files.tree_edit.buffer, c.typed);
    w.key(KeyEvent::key(KeyCode::Esc));
    EXPECT_FALSE(w.app->files.tree_edit.active);
  }
}

TEST(TreeEdit, RenameKeepsSameNameSilentRefusesTakenNamesAndWorksOnNamesThatAreNotUtf8) {
  World w;
  w.select("c.txt");
  w.key(KeyEvent::function(2));
  ASSERT_TRUE(w.app->files.tree_edit.active);
  EXPECT_EQ(w.app->files.tree_edit.buffer, "c.txt");
  w.enter();  // unchanged: closes, no task, no toast
  EXPECT_FALSE(w.app->files.tree_edit.active);
  EXPECT_FALSE(w.app->files.mutation_slot.in_flight);
  EXPECT_TRUE(w.app->toasts.empty());

  w.key(KeyEvent::function(2));
  w.key(KeyEvent::character(U'w', Mods::Control));  // "c." is left
  w.key(KeyEvent::character(U'u', Mods::Control));
  w.type("d.txt");
  w.enter();
  ASSERT_TRUE(w.app->files.tree_edit.error);
  EXPECT_EQ(w.app->files.tree_edit.error->name, "d.txt");

  w.key(KeyEvent::character(U'u', Mods::Control));
  w.type("e.txt");
  w.enter();
  w.settle();
  EXPECT_FALSE(w.exists("c.txt"));
  EXPECT_TRUE(w.exists("e.txt"));
  EXPECT_EQ(w.last_toast(), "Renamed c.txt → e.txt");
  EXPECT_EQ(w.selected(), "e.txt");

  // A name that is not UTF-8 starts empty and is still renamed by its bytes.
  w.repo.write("bad\xff.txt", "b\n");
  w.reload();
  w.select("bad\xff.txt");
  w.key(KeyEvent::function(2));
  EXPECT_EQ(w.app->files.tree_edit.buffer, "");
  w.type("good.txt");
  w.enter();
  w.settle();
  EXPECT_FALSE(w.exists("bad\xff.txt"));
  EXPECT_TRUE(w.exists("good.txt"));
  // The old name is shown lossily (the whole path, as for every name that is not UTF-8).
  EXPECT_EQ(w.last_toast().rfind("Renamed ", 0), 0u);
  EXPECT_TRUE(w.last_toast().ends_with("bad\xEF\xBF\xBD.txt → good.txt")) << w.last_toast();
}

TEST(TreeEdit, AFailureKeepsTheTypedTextAndARunningOperationRefusesNewOnes) {
  World w;
  w.select("c.txt");
  w.key(KeyEvent::function(2));
  fs::remove(w.repo.path() / "c.txt");  // gone after the editor opened
  w.key(KeyEvent::character(U'u', Mods::Control));
  w.type("n.txt");
  w.enter();
  w.settle();
  EXPECT_EQ(w.app->toasts.back().kind, Toast::Kind::Error);
  EXPECT_EQ(w.last_toast().rfind("Rename failed: rename \"c.txt\" → \"n.txt\": ", 0), 0u) << w.last_toast();
  EXPECT_TRUE(w.app->files.tree_edit.active);
  EXPECT_EQ(w.app->files.tree_edit.buffer, "n.txt");
  EXPECT_FALSE(w.app->files.pending_select_path);
  w.key(KeyEvent::key(KeyCode::Esc));

  // While an operation runs: F2 warns and opens nothing; a confirmation waits.
  w.app->files.mutation_slot.issue();
  w.select("d.txt");
  w.key(KeyEvent::function(2));
  EXPECT_FALSE(w.app->files.tree_edit.active);
  EXPECT_EQ(w.last_toast(), "A file operation is still running — please wait");
  EXPECT_EQ(w.app->toasts.back().kind, Toast::Kind::Warning);
  w.app->files.prompt_tree_delete(w.repo.path() / "d.txt", false, false);
  w.app->files.confirm_tree_delete();
  EXPECT_TRUE(w.app->files.tree_delete_pending);
  EXPECT_TRUE(w.exists("d.txt"));
  // The delete keys warn as F2 does: the answer of the running operation would drop the prompt.
  w.key(KeyEvent::key(KeyCode::Esc));
  w.app->toasts.clear();
  w.type("d");
  EXPECT_FALSE(w.app->files.tree_delete_pending);
  EXPECT_EQ(w.last_toast(), "A file operation is still running — please wait");
}

// The answer of a rename the worker carried out, handed over before the listing it asks for
// has come back: the rows still show the old name.
void rename_answered_rows_behind(World& w, std::string_view from, std::string_view to) {
  fs::rename(w.repo.path() / from, w.repo.path() / to);
  App& app = *w.app;
  app.files.pending_select_path = fs::path(to);
  const std::uint64_t g = app.files.mutation_slot.issue();
  app.files.apply(result::FsMutationDone{g, fs_mutation::Rename{std::string(from), std::string(to)}, std::nullopt});
  ASSERT_EQ(w.selected(), from);  // the listing is not in yet
}

TEST(TreeEdit, KeysPressedBeforeTheListingAfterARenameActOnTheRenamedEntry) {
  struct Case {
    KeyEvent key;
    bool editor;  // else a prompt
    bool permanent;
  };
  const Case cases[] = {
      {KeyEvent::character(U'd'), false, false},
      {KeyEvent::key(KeyCode::Delete), false, false},
      {KeyEvent::key(KeyCode::Delete, Mods::Shift), false, true},
      {KeyEvent::character(U'D'), false, true},
      {KeyEvent::function(2), true, false},
  };
  World w;
  std::string name = "c.txt";
  int n = 0;
  for (const Case& c : cases) {
    const std::string to = "r" + std::to_string(n++) + ".txt";
    w.select(name);
    rename_answered_rows_behind(w, name, to);
    w.key(c.key);
    // Nothing is offered for the old name, which is gone.
    EXPECT_FALSE(w.app->files.tree_delete_pending) << to;
    EXPECT_FALSE(w.app->files.tree_edit.active) << to;
    w.settle();
    ASSERT_EQ(w.selected(), to);
    if (c.editor) {
      ASSERT_TRUE(w.app->files.tree_edit.active) << to;
      EXPECT_EQ(w.app->files.tree_edit.buffer, to);
      EXPECT_EQ(w.app->files.tree_edit.rename_source, w.app->root() / to);
    } else {
      ASSERT_TRUE(w.app->files.tree_delete_pending) << to;
      EXPECT_EQ(w.app->files.tree_delete_pending->path, w.app->root() / to);
      EXPECT_EQ(w.app->files.tree_delete_pending->name, to);
      EXPECT_EQ(w.app->files.tree_delete_pending->permanent, c.permanent);
    }
    w.key(KeyEvent::key(KeyCode::Esc));
    w.end_batch();
    name = to;
  }

  // The whole flow: d right after the rename, then a deliberate y, trashes the renamed file.
  w.select(name);
  rename_answered_rows_behind(w, name, "last.txt");
  w.type("d");
  w.end_batch();
  w.settle();
  ASSERT_TRUE(w.app->files.tree_delete_pending);
  w.end_batch();
  w.clock.advance(300ms);
  w.type("y");
  w.settle();
  EXPECT_EQ(w.last_toast(), "Moved to Trash: last.txt");
  EXPECT_FALSE(w.exists("last.txt"));
  EXPECT_TRUE(fs::exists(w.trash() / "files" / "last.txt"));
}

TEST(TreeEdit, AHeldKeyIsDroppedWhenTheUserMovesAndAGoneEntryIsNeverOffered) {
  World w;
  w.select("c.txt");
  rename_answered_rows_behind(w, "c.txt", "e.txt");
  w.type("d");
  w.key(KeyEvent::key(KeyCode::Down));  // on to d.txt: the d was meant for the row left
  w.settle();
  EXPECT_EQ(w.selected(), "d.txt");
  EXPECT_FALSE(w.app->files.tree_delete_pending);

  // Rows behind the disk another way (removed outside, not yet listed): the menu's Delete and
  // Rename, D and F2 offer nothing for the gone entry, and the rows are listed again.
  fs::remove(w.repo.path() / "d.txt");
  const std::size_t row = w.row("d.txt");
  for (ContextMenuItem item : {ContextMenuItem::Delete, ContextMenuItem::Rename}) {
    w.app->files.open_tree_context_menu(row, 1, 1);
    w.app->files.dispatch_context_menu_item(item);
    EXPECT_FALSE(w.app->files.tree_delete_pending);
    EXPECT_FALSE(w.app->files.tree_edit.active);
  }
  w.type("D");
  w.key(KeyEvent::function(2));
  EXPECT_FALSE(w.app->files.tree_delete_pending);
  EXPECT_FALSE(w.app->files.tree_edit.active);
  EXPECT_TRUE(w.app->files.file_tree_slot.in_flight);
  w.settle();
  for (const auto& r : w.app->files.tree.entries()) EXPECT_NE(r.path, "d.txt");
}

TEST(TreeEdit, TheEditorFollowsItsRowAcrossReloads) {
  World w;
  // Rename: a new row above shifts the anchor; the row gone closes the editor.
  w.select("d.txt");
  w.key(KeyEvent::function(2));
  w.repo.write("0.txt", "");
  w.reload();
  ASSERT_TRUE(w.app->files.tree_edit.active);
  EXPECT_EQ(w.app->files.tree_edit.anchor, w.row("d.txt"));
  fs::remove(w.repo.path() / "d.txt");
  w.reload();
  EXPECT_FALSE(w.app->files.tree_edit.active);

  // Create: the anchor gone moves the editor to the root.
  w.select("a");
  w.app->files.begin_create(false);
  w.settle();
  w.type("k");
  fs::remove_all(w.repo.path() / "a");
  w.reload();
  const auto& e = w.app->files.tree_edit;
  ASSERT_TRUE(e.active);
  EXPECT_FALSE(e.anchor);
  EXPECT_EQ(e.parent_dir, w.app->root());
  EXPECT_EQ(e.buffer, "k");
}

TEST(TreeEditKeys, TheBoxEditsWithTheLineInputsKeysAndEscOrCtrlCCancel) {
  // Each row starts from "foo bar baz" typed into a new file's box, the cursor at the end.
  const KeyEvent home = KeyEvent::key(KeyCode::Home);
  auto ctrl = [](char32_t c) { return KeyEvent::character(c, Mods::Control); };
  auto alt = [](char32_t c) { return KeyEvent::character(c, Mods::Alt); };
  struct Case {
    const char* name;
    std::vector<KeyEvent> keys;
    std::string text;
    std::size_t cursor;
  };
  const Case cases[] = {
      {"Backspace", {KeyEvent::key(KeyCode::Backspace)}, "foo bar ba", 10},
      {"Ctrl+Backspace", {KeyEvent::key(KeyCode::Backspace, Mods::Control)}, "foo bar ", 8},
      {"Alt+Backspace", {KeyEvent::key(KeyCode::Backspace, Mods::Alt)}, "foo bar ", 8},
      {"Ctrl+W", {ctrl(U'w')}, "foo bar ", 8},
      {"Delete", {home, KeyEvent::key(KeyCode::Delete)}, "oo bar baz", 0},
      {"Ctrl+Delete", {home, KeyEvent::key(KeyCode::Delete, Mods::Control)}, " bar baz", 0},
      {"Alt+D", {home, alt(U'd')}, " bar baz", 0},
      {"Left", {KeyEvent::key(KeyCode::Left)}, "foo bar baz", 10},
      {"Ctrl+Left", {KeyEvent::key(KeyCode::Left, Mods::Control)}, "foo bar baz", 8},
      {"Alt+Left", {KeyEvent::key(KeyCode::Left, Mods::Alt)}, "foo bar baz", 8},
      {"Alt+B", {alt(U'b')}, "foo bar baz", 8},
      {"Right", {home, KeyEvent::key(KeyCode::Right)}, "foo bar baz", 1},
      {"Ctrl+Right", {home, KeyEvent::key(KeyCode::Right, Mods::Control)}, "foo bar baz", 3},
      {"Alt+F", {home, alt(U'f')}, "foo bar baz", 3},
      {"Home, End", {home, KeyEvent::key(KeyCode::End)}, "foo bar baz", 11},
      {"Ctrl+A", {ctrl(U'a')}, "foo bar baz", 0},
      {"Ctrl+A, Ctrl+E", {ctrl(U'a'), ctrl(U'e')}, "foo bar baz", 11},
      {"Ctrl+U", {ctrl(U'u')}, "", 0},
      {"typed at the cursor", {home, KeyEvent::character(U'x')}, "xfoo bar baz", 1},
  };
  World w;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.app->files.begin_create(false);
    w.type("foo bar baz");
    for (const KeyEvent& k : c.keys) w.key(k);
    ASSERT_TRUE(w.app->files.tree_edit.active);
    EXPECT_EQ(w.app->files.tree_edit.buffer, c.text);
    EXPECT_EQ(w.app->files.tree_edit.cursor, c.cursor);
    w.app->files.cancel_tree_edit();
  }
  for (const KeyEvent& k : {KeyEvent::key(KeyCode::Esc), ctrl(U'c')}) {
    w.app->files.begin_create(false);
    w.type("foo");
    w.key(k);
    EXPECT_FALSE(w.app->files.tree_edit.active);
    EXPECT_FALSE(w.app->should_quit) << "Ctrl+C cancels the box, it does not quit";
  }
}

TEST(TreeDelete, OnlyALaterDeliberateYConfirmsAndTheItemLandsInTheTrash) {
  World w;
  w.select("c.txt");
  w.type("dy");  // typed ahead in one batch: the y is ignored
  ASSERT_TRUE(w.app->files.tree_delete_pending);
  EXPECT_FALSE(w.app->files.tree_delete_pending->permanent);
  w.end_batch();
  w.type("y");  // a later batch, but too soon
  EXPECT_TRUE(w.app->files.tree_delete_pending);
  w.type("x");  // ignored
  EXPECT_TRUE(w.app->files.tree_delete_pending);

  // The prompt is what the status line shows, whatever toast is current.
  w.app->push_toast("something else", Toast::Kind::Info);
  tui::Buffer buf(tui::Rect{0, 0, 100, 12});
  tui::Frame frame(buf);
  ui::render(frame, *w.app, {});
  EXPECT_NE(buf.row_text(11).find(" ♻ TRASH   ⚠ Move file `c.txt` to Trash? (y / Esc)"), std::string::npos)
      << buf.row_text(11);

  w.clock.advance(300ms);
  w.type("y");
  EXPECT_FALSE(w.app->files.tree_delete_pending);
  w.settle();
  EXPECT_FALSE(w.exists("c.txt"));
  EXPECT_EQ(w.last_toast(), "Moved to Trash: c.txt");
  EXPECT_TRUE(fs::exists(w.trash() / "files" / "c.txt"));
  EXPECT_TRUE(fs::exists(w.trash() / "info" / "c.txt.trashinfo"));

  // Esc and n cancel.
  w.select("d.txt");
  w.key(KeyEvent::key(KeyCode::Delete));
  w.key(KeyEvent::key(KeyCode::Esc));
  EXPECT_FALSE(w.app->files.tree_delete_pending);
  w.key(KeyEvent::key(KeyCode::Backspace));
  w.type("n");
  EXPECT_FALSE(w.app->files.tree_delete_pending);
  EXPECT_TRUE(w.exists("d.txt"));
}

TEST(TreeDelete, PermanentDeleteRemovesAFolderAndLeavesAnEntryThatChangedSinceThePrompt) {
  World w;
  auto confirm = [&] {
    w.end_batch();
    w.clock.advance(300ms);
    w.type("y");
    w.settle();
  };
  w.select("a");
  w.type("D");
  ASSERT_TRUE(w.app->files.tree_delete_pending);
  EXPECT_TRUE(w.app->files.tree_delete_pending->permanent);
  EXPECT_TRUE(w.app->files.tree_delete_pending->is_dir);
  confirm();
  EXPECT_FALSE(w.exists("a"));
  EXPECT_EQ(w.last_toast(), "Deleted permanently: a");

  w.select("d.txt");
  w.key(KeyEvent::key(KeyCode::Delete, Mods::Shift));
  ASSERT_TRUE(w.app->files.tree_delete_pending);
  fs::remove(w.repo.path() / "d.txt");
  fs::create_directory(w.repo.path() / "d.txt");  // something else under the same name
  confirm();
  EXPECT_EQ(w.app->toasts.back().kind, Toast::Kind::Error);
  EXPECT_EQ(w.last_toast().rfind("Delete failed: ", 0), 0u) << w.last_toast();
  EXPECT_TRUE(fs::is_directory(w.repo.path() / "d.txt"));
}

TEST(TreeDelete, AFolderSwappedForALinkWhileThePromptIsOpenLeadsNowhere) {
  // b/y.txt is confirmed; meanwhile b becomes a link to a folder outside the repository that
  // holds a y.txt of its own. Neither the Trash nor the permanent delete may touch it.
  for (bool permanent : {false, true}) {
    SCOPED_TRACE(permanent ? "permanent" : "trash");
    World w;
    const fs::path outside = w.env.home() / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "y.txt") << "outside\n";
    w.app->files.prompt_tree_delete(w.repo.path() / "b" / "y.txt", false, permanent);
    ASSERT_TRUE(w.app->files.tree_delete_pending);
    fs::rename(w.repo.path() / "b", w.repo.path() / "b-moved");
    fs::create_directory_symlink(outside, w.repo.path() / "b");
    w.end_batch();
    w.clock.advance(300ms);
    w.type("y");
    w.settle();
    EXPECT_EQ(w.app->toasts.back().kind, Toast::Kind::Error);
    EXPECT_EQ(w.last_toast().rfind(permanent ? "Delete failed: " : "Move to Trash failed: ", 0), 0u) << w.last_toast();
    EXPECT_NE(w.last_toast().find("nothing was"), std::string::npos) << w.last_toast();
    EXPECT_TRUE(fs::exists(outside / "y.txt"));
    EXPECT_TRUE(fs::exists(w.repo.path() / "b-moved" / "y.txt"));
    EXPECT_FALSE(fs::exists(w.trash() / "files" / "y.txt"));
  }
}

// A frame as the loop draws it, then a left click at (x, y) through the whole routing.
void click_at(World& w, std::uint16_t x, std::uint16_t y) {
  tui::Buffer buf(tui::Rect{0, 0, 100, 20});
  tui::Frame frame(buf);
  ui::render(frame, *w.app, {});
  w.clock.advance(1s);  // never a double click
  input::handle_event(term::MouseEvent{term::MouseKind::Down, term::MouseButton::Left, x, y, {}}, *w.app, {100});
  input::handle_event(term::MouseEvent{term::MouseKind::Up, term::MouseButton::Left, x, y, {}}, *w.app, {100});
}
// The screen line of the tree's row `name` (the sidebar's text, before its border).
std::uint16_t line_of(World& w, std::string_view name) {
  tui::Buffer buf(tui::Rect{0, 0, 100, 20});
  tui::Frame frame(buf);
  ui::render(frame, *w.app, {});
  for (std::uint16_t y = 0; y < 20; ++y) {
    const std::string text = buf.row_text(y);
    if (text.substr(0, text.find("│")).find(name) != std::string::npos) return y;
  }
  ADD_FAILURE() << "no row " << name;
  return 0;
}

TEST(TreeDelete, MovingTheSelectionDropsAPendingPromptSoItsYNeverLandsOnTheOldRow) {
  struct Case {
    const char* how;
    std::function<void(World&)> move;
    std::string selected_after;
  };
  const Case cases[] = {
      {"a click on another row", [](World& w) { click_at(w, 3, line_of(w, "d.txt")); }, "d.txt"},
      {"a click below the rows", [](World& w) { click_at(w, 3, 15); }, "<none>"},
      {"a file shown from a search",
       [](World& w) {
         w.app->show_file(FileTarget{"d.txt", std::nullopt});
       },
       "d.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    World w;
    click_at(w, 3, line_of(w, "c.txt"));
    w.end_batch();
    w.type("D");
    ASSERT_TRUE(w.app->files.tree_delete_pending);
    w.end_batch();
    c.move(w);
    w.settle();
    EXPECT_FALSE(w.app->files.tree_delete_pending) << "the prompt was about c.txt";
    EXPECT_EQ(w.selected(), c.selected_after);
    w.end_batch();
    w.clock.advance(300ms);
    w.type("y");
    w.settle();
    EXPECT_TRUE(w.exists("c.txt"));
  }

  // Clicked away, the delete key asks about the row now selected, and y removes that one.
  World w;
  click_at(w, 3, line_of(w, "c.txt"));
  w.end_batch();
  w.type("D");
  w.end_batch();
  click_at(w, 3, line_of(w, "d.txt"));
  w.end_batch();
  w.type("D");
  ASSERT_TRUE(w.app->files.tree_delete_pending);
  EXPECT_EQ(w.app->files.tree_delete_pending->path, w.repo.path() / "d.txt");
  w.end_batch();
  w.clock.advance(300ms);
  w.type("y");
  w.settle();
  EXPECT_TRUE(w.exists("c.txt"));
  EXPECT_FALSE(w.exists("d.txt"));
}

TEST(TreeDelete, ThePromptNamesTheRealPathWhenTheEntryLiesOutsideTheRoot) {
  World w;
  const fs::path outside = w.env.home() / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "secret.txt") << "s\n";
  fs::create_directory_symlink(outside, w.repo.path() / "ext");                // a folder that links out
  fs::create_symlink(outside / "secret.txt", w.repo.path() / "link.txt");      // the link itself goes
  fs::create_directory_symlink(w.repo.path() / "a", w.repo.path() / "inner");  // a link that stays inside
  const std::string real = (fs::canonical(outside) / "secret.txt").string();
  struct Case {
    const char* rel;
    std::string shown;
  };
  const Case cases[] = {
      {"c.txt", "c.txt"},
      {"ext/secret.txt", real},
      {"link.txt", "link.txt"},
      {"inner/x.txt", "x.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    w.app->files.prompt_tree_delete(w.repo.path() / c.rel, false, false);
    ASSERT_TRUE(w.app->files.tree_delete_pending);
    EXPECT_EQ(w.app->files.tree_delete_pending->name, c.shown);
  }
  // The status line shows it.
  w.app->files.prompt_tree_delete(w.repo.path() / "ext" / "secret.txt", false, true);
  tui::Buffer buf(tui::Rect{0, 0, 160, 12});
  tui::Frame frame(buf);
  ui::render(frame, *w.app, {});
  EXPECT_NE(buf.row_text(11).find("Permanently delete file `" + real + "`?"), std::string::npos) << buf.row_text(11);
}

TEST(TreeDelete, SelectModeTurningOnCancelsThePrompt) {
  World w;
  w.select("c.txt");
  w.type("d");
  ASSERT_TRUE(w.app->files.tree_delete_pending);
  w.type("v");
  EXPECT_TRUE(w.app->select_mode);
  EXPECT_FALSE(w.app->files.tree_delete_pending);
}

}  // namespace
}  // namespace quor
