/*
 * Asks the file manager over the session D-Bus to show a path, and refuses early when the
 * environment names no session bus or no display.
 */
#include <cstdlib>
#include <system_error>

#include "files/reveal.h"
#include "files/reveal_spawn.h"

namespace quor::files {

namespace {
// A variable counts only when it is present and not empty.
bool set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}
}  // namespace

Result<void> reveal_in_file_manager(const std::filesystem::path& path) {
  if (!set("DBUS_SESSION_BUS_ADDRESS") || !(set("DISPLAY") || set("WAYLAND_DISPLAY")))
    return Error{"reveal is not supported here: no desktop session (D-Bus session bus and display)"};
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(path, ec);
  if (ec) return Error{ec.message()};
  // The URI sits in a one-element array literal, and file_uri percent-encodes any quote, so it
  // cannot close that literal early.
  auto r =
      detail::spawn_detached({"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
                              "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
                              "['" + file_uri(abs.lexically_normal()) + "']", ""});
  if (!r) return Error{"reveal is not supported here: " + r.error().message};
  return {};
}

}  // namespace quor::files
