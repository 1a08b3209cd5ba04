// An App on a real tree for the search panels' tests, drawn into a buffer, with helpers to
// read rows and styles back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/app.h"
#include "appfix/app_fixture.h"
#include "core/channel.h"
#include "gitfix/git_fixture.h"
#include "tui/buffer.h"
#include "tui/terminal.h"

namespace quor::ui::searchfix {

using Rows = std::vector<std::string>;

struct Scene {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  appfix::ManualClock clock;
  std::unique_ptr<App> app;
  std::optional<tui::Position> cursor;  // where the last draw put the terminal cursor

  // The App's workers run detached: they must have ended before `env` puts the environment
  // back, or a preview still inside the highlighter reads it while it changes.
  ~Scene() {
    app.reset();
    EXPECT_TRUE(wait_for_workers_to_end(std::chrono::seconds(60)));
  }

  App& open(Theme theme = Theme::dark()) {
    app = std::make_unique<App>(theme, AppOptions{repo.path(), clock.fn()});
    settle();
    return *app;
  }
  void settle() { ASSERT_TRUE(appfix::settle(*app)); }

  template <class Draw>
  tui::Buffer draw(std::uint16_t w, std::uint16_t h, Draw&& draw_fn) {
    tui::Buffer buf(tui::Rect{0, 0, w, h});
    tui::Frame frame(buf);
    app->hit_registry.clear();
    draw_fn(frame, *app, tui::Rect{0, 0, w, h});
    cursor = frame.cursor();
    return buf;
  }
};

// Drains results (without ticking) until `done` holds or 20 s pass.
template <class Done>
bool drain_until(App& app, Done done) {
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < until) {
    app.drain_task_results();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Cuts the App's search worker off: what it is sent waits here, unanswered.
struct HeldSearchWorker {
  Receiver<SearchTask> rx;
  explicit HeldSearchWorker(App& app) {
    auto [tx, r] = make_channel<SearchTask>();
    app.tasks.search_tx = std::move(tx);
    rx = std::move(r);
  }
};

inline std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

inline Rows screen(const tui::Buffer& buf) {
  Rows out;
  for (std::uint16_t y = 0; y < buf.area().height; ++y) out.push_back(rtrim(buf.row_text(y)));
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// Column where `needle` starts on row y (wide halves skipped); fails the test when absent.
inline std::uint16_t col_of(const tui::Buffer& buf, std::uint16_t y, std::string_view needle) {
  for (std::uint16_t x = 0; x < buf.area().width; ++x) {
    std::string acc;
    for (std::uint16_t i = x; i < buf.area().width && acc.size() < needle.size(); ++i)
      if (!buf.cell(i, y)->skip) acc += buf.cell(i, y)->symbol;
    if (acc.rfind(needle, 0) == 0) return x;
  }
  ADD_FAILURE() << "no \"" << needle << "\" on row " << y << ": " << buf.row_text(y);
  return 0;
}

inline std::string command_id_at(const HitTestRegistry& hits, std::uint16_t x, std::uint16_t y) {
  auto hit = hits.hit_test(x, y);
  if (!hit) return "";
  const auto* c = std::get_if<click::Command>(&*hit);
  return c ? c->command.id : "<not a command>";
}
inline std::string command_id_at(const App& app, std::uint16_t x, std::uint16_t y) {
  return command_id_at(app.hit_registry, x, y);
}

// A panel drawn without an App: the buffer, its click regions and the terminal cursor.
struct Drawn {
  tui::Buffer buf;
  HitTestRegistry hits;
  std::optional<tui::Position> cursor;
};
template <class Draw>
Drawn draw_alone(std::uint16_t w, std::uint16_t h, Draw&& draw_fn) {
  Drawn d{tui::Buffer(tui::Rect{0, 0, w, h}), {}, std::nullopt};
  tui::Frame frame(d.buf);
  draw_fn(frame, d.hits, tui::Rect{0, 0, w, h});
  d.cursor = frame.cursor();
  return d;
}

inline term::MouseEvent press(std::uint16_t x, std::uint16_t y) {
  return term::MouseEvent{term::MouseKind::Down, term::MouseButton::Left, x, y, {}};
}
inline term::MouseEvent wheel(bool down, std::uint16_t x, std::uint16_t y) {
  return term::MouseEvent{
      down ? term::MouseKind::ScrollDown : term::MouseKind::ScrollUp, term::MouseButton::None, x, y, {}};
}

}  // namespace quor::ui::searchfix
