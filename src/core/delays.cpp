/*
 * Parses a comma-separated list of "name=milliseconds" items into a Delays value that starts from
 * its defaults. Each item is split at its first '=', and field maps the name to a member. The
 * value is accepted only when it parses as a whole number to its last byte and is in range.
 */
#include "core/delays.h"

#include <charconv>
#include <cstdint>

namespace quor {

namespace {

constexpr std::int64_t kMaxDelayMs = 10 * 60 * 1000;

std::chrono::milliseconds* field(Delays& d, std::string_view name) {
  if (name == "confirm") return &d.confirm;
  if (name == "leader") return &d.leader;
  if (name == "paste") return &d.paste;
  return nullptr;
}

}  // namespace

Delays delays_from_text(std::string_view text) {
  Delays d;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    std::chrono::milliseconds* target = field(d, item.substr(0, eq));
    const std::string_view value = item.substr(eq + 1);
    std::int64_t ms = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), ms);
    // A value must parse completely and lie in 0..kMaxDelayMs. For example "leader=60000" sets
    // 60000 ms, while "leader=5s", "leader=-1" or "leader=" keep 800. An item without '=' or with
    // an unknown name is skipped, and when a name repeats, the last valid item wins.
    if (!target || value.empty() || ec != std::errc() || end != value.data() + value.size() || ms < 0 ||
        ms > kMaxDelayMs) {
      continue;
    }
    *target = std::chrono::milliseconds(ms);
  }
  return d;
}

}  // namespace quor
