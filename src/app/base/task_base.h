// What every task and result shares: the generation of the request slot that issued it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace quor {

using Generation = std::uint64_t;
// Set by the UI thread to stop a running content search early.
using CancelToken = std::shared_ptr<std::atomic<bool>>;

// What a task that could not be computed answers: its reply type with the generation and the
// error text. A reply that must say more about a failure (which file operation failed) gets it
// from a `describe_failure(const Task&, Reply&)` overload found next to the task's `run`.
template <class Task>
typename Task::Reply failure_for(const Task& t, const std::string& message) {
  typename Task::Reply reply{};
  reply.generation = t.generation;
  reply.error = message;
  if constexpr (requires { describe_failure(t, reply); }) describe_failure(t, reply);
  return reply;
}

// An area's result types (declared beside them in its protocol header); the results queue's
// variant joins the areas' lists, so a new result is one line in its own area.
template <class... R>
struct ResultList {};

template <class... Lists>
struct JoinResults;
template <class... R>
struct JoinResults<ResultList<R...>> {
  using type = std::variant<R...>;
};
template <class... A, class... B, class... Rest>
struct JoinResults<ResultList<A...>, ResultList<B...>, Rest...> : JoinResults<ResultList<A..., B...>, Rest...> {};

// std::variant of every result of the lists.
template <class... Lists>
using ResultsVariant = typename JoinResults<Lists...>::type;

}  // namespace quor
