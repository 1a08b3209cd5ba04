// A notification for the status line. Toasts accumulate; the status line shows the newest one
// while it is current: an Info or Warning toast for a few seconds, an Error toast until the
// user's next key or click (so a failure stays readable however long the user looks away,
// and never hides what happens next).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quor {

struct Toast {
  enum class Kind : std::uint8_t { Info = 0, Warning = 1, Error = 2 };
  std::string message;
  Kind kind = Kind::Info;
  std::chrono::steady_clock::time_point at{};  // when it was raised
};

// How long an Info or Warning toast stays on the status line.
inline constexpr std::chrono::seconds kToastLifetime{4};

// Every toast raised so far, and how many of them the user has seen through.
class Toasts {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  void push(std::string message, Toast::Kind kind, Instant at) { list_.push_back(Toast{std::move(message), kind, at}); }
  // The toast the status line shows at `now`, if any.
  const Toast* current(Instant now) const {
    if (list_.empty() || acknowledged_ >= list_.size()) return nullptr;
    const Toast& t = list_.back();
    if (t.kind != Toast::Kind::Error && now - t.at >= kToastLifetime) return nullptr;
    return &t;
  }
  // A key or click from the user: toasts raised before it are no longer current.
  void acknowledge() { acknowledged_ = list_.size(); }

  const std::vector<Toast>& all() const { return list_; }
  bool empty() const { return list_.empty(); }
  std::size_t size() const { return list_.size(); }
  const Toast& back() const { return list_.back(); }
  const Toast& operator[](std::size_t i) const { return list_[i]; }
  auto begin() const { return list_.begin(); }
  auto end() const { return list_.end(); }
  void clear() {
    list_.clear();
    acknowledged_ = 0;
  }

 private:
  std::vector<Toast> list_;
  std::size_t acknowledged_ = 0;  // toasts before this index have been seen through
};

}  // namespace quor
