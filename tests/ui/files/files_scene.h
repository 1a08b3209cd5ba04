// A Files tab on a real directory tree or repository, drawn into a buffer: what the Files
// tab's panel and tab tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "appfix/app_fixture.h"
#include "gitfix/git_fixture.h"
#include "tui/buffer.h"
#include "tui/terminal.h"
#include "tui/width.h"
#include "ui/files/file_tree_panel.h"
#include "ui/tabs.h"

namespace quor::ui::filesfix {

using Rows = std::vector<std::string>;

struct Scene {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  appfix::ManualClock clock;  // the periodic status waits for the test
  std::unique_ptr<App> app;

  explicit Scene(gitfix::TempRepo::Options options = {}, i18n::Lang lang = i18n::Lang::English)
      : env(lang), repo(options) {}

  App& open(Theme theme = Theme::dark()) {
    app = std::make_unique<App>(theme, AppOptions{repo.path(), clock.fn()});
    settle();
    return *app;
  }
  void settle() { ASSERT_TRUE(appfix::settle(*app)); }

  // Draws with `draw` into a fresh w x h buffer, the click regions emptied first as a frame does.
  template <class Draw>
  tui::Buffer draw(std::uint16_t w, std::uint16_t h, Draw&& draw_fn) {
    tui::Buffer buf(tui::Rect{0, 0, w, h});
    tui::Frame frame(buf);
    app->hit_registry.clear();
    draw_fn(frame, *app, tui::Rect{0, 0, w, h});
    return buf;
  }
};

// The tree panel as the Files tab draws it: the App's state, look and click registry.
inline void render_tree(tui::Frame& f, App& app, tui::Rect area) {
  file_tree_panel::render(Canvas{f.buffer(), app.hit_registry}, app.files, app.files.tree_view,
                          view_context(app).sidebar(), area);
}

inline std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Every row with trailing blanks removed; trailing empty rows dropped.
inline Rows screen(const tui::Buffer& buf) {
  Rows out;
  for (std::uint16_t y = 0; y < buf.area().height; ++y) out.push_back(rtrim(buf.row_text(y)));
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// `text` padded with spaces to `width` columns, then the sidebar's right border.
inline std::string framed(std::string_view text, std::size_t width) {
  std::string out(text);
  const std::size_t w = tui::str_width(text);
  if (w < width) out.append(width - w, ' ');
  return out + "│";
}

// Column where `needle` starts on row y (cell symbols concatenated, wide halves skipped).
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

// The click command registered at a cell ("" when none).
inline std::string command_id_at(const App& app, std::uint16_t x, std::uint16_t y) {
  auto hit = app.hit_registry.hit_test(x, y);
  if (!hit) return "";
  const auto* c = std::get_if<click::Command>(&*hit);
  return c ? c->command.id : "<not a command>";
}

}  // namespace quor::ui::filesfix
