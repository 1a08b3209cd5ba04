// Channels between threads: a FIFO queue with a receiving end and any number of sending ends.
//
//   auto [tx, rx] = make_channel<Task>();      // unbounded; send never blocks
//   std::thread([rx = std::move(rx)]() mutable { while (auto t = rx.recv()) run(*t); });
//   tx.send(Task{...});                        // false once the receiver is gone
//
// The channel closes for the receiver when every Sender has been destroyed; recv() then
// drains what is left and returns nullopt. It closes for senders when the Receiver is
// destroyed. try_recv() never blocks, so the UI thread only ever polls.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quor {

namespace detail {
template <class T>
struct ChannelState {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<T> items;
  std::size_t senders = 0;
  bool receiver_alive = true;
  std::size_t capacity = 0;  // 0: unbounded
};
}  // namespace detail

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {
    if (s_) {
      std::lock_guard l(s_->mu);
      ++s_->senders;
    }
  }
  Sender(const Sender& o) : Sender(o.s_) {}
  Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
  Sender& operator=(Sender o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }
  ~Sender() { reset(); }

  // Queues the value. Returns false (dropping the value) when the receiver is gone.
  // On a bounded channel this waits while the queue is full.
  bool send(T value) const {
    if (!s_) return false;
    std::unique_lock l(s_->mu);
    if (s_->capacity) s_->cv.wait(l, [&] { return !s_->receiver_alive || s_->items.size() < s_->capacity; });
    if (!s_->receiver_alive) return false;
    s_->items.push_back(std::move(value));
    l.unlock();
    s_->cv.notify_all();
    return true;
  }

  void reset() {
    if (!s_) return;
    {
      std::lock_guard l(s_->mu);
      --s_->senders;
    }
    s_->cv.notify_all();
    s_.reset();
  }
  explicit operator bool() const { return s_ != nullptr; }

 private:
  std::shared_ptr<detail::ChannelState<T>> s_;
};

enum class TryRecv { Value, Empty, Closed };

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& o) noexcept {
    if (this != &o) {
      reset();
      s_ = std::move(o.s_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { reset(); }

  // Blocks until a value arrives; nullopt once the channel is empty and every sender is gone.
  std::optional<T> recv() {
    if (!s_) return std::nullopt;
    std::unique_lock l(s_->mu);
    s_->cv.wait(l, [&] { return !s_->items.empty() || s_->senders == 0; });
    return pop(l);
  }

  // Never blocks.
  std::optional<T> try_recv() {
    TryRecv st;
    return try_recv(st);
  }
  std::optional<T> try_recv(TryRecv& status) {
    if (!s_) {
      status = TryRecv::Closed;
      return std::nullopt;
    }
    std::unique_lock l(s_->mu);
    if (s_->items.empty()) {
      status = s_->senders == 0 ? TryRecv::Closed : TryRecv::Empty;
      return std::nullopt;
    }
    status = TryRecv::Value;
    return pop(l);
  }

  void reset() {
    if (!s_) return;
    {
      std::lock_guard l(s_->mu);
      s_->receiver_alive = false;
      s_->items.clear();
    }
    s_->cv.notify_all();
    s_.reset();
  }
  explicit operator bool() const { return s_ != nullptr; }

 private:
  std::optional<T> pop(std::unique_lock<std::mutex>& l) {
    if (s_->items.empty()) return std::nullopt;
    std::optional<T> v(std::move(s_->items.front()));
    s_->items.pop_front();
    bool bounded = s_->capacity != 0;
    l.unlock();
    if (bounded) s_->cv.notify_all();
    return v;
  }
  std::shared_ptr<detail::ChannelState<T>> s_;
};

// capacity 0 makes an unbounded channel.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity = 0) {
  auto s = std::make_shared<detail::ChannelState<T>>();
  s->capacity = capacity;
  return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace quor
