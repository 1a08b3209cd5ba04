// The status line's activity text for a request slot.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/request_slot.h"

namespace quor {

// A slot's description under `label`: " refreshing…", " error: " + text, or " stale".
inline std::optional<std::string> describe_slot(const RequestSlot& s, std::string_view label) {
  if (s.in_flight) return std::string(label) + " refreshing…";
  if (s.error) return std::string(label) + " error: " + *s.error;
  if (s.stale) return std::string(label) + " stale";
  return std::nullopt;
}

}  // namespace quor
