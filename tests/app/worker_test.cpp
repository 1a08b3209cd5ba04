// The git worker through the coordinator's queues, and the diff colouring it applies.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "app/task_coordinator.h"
#include "gitfix/git_fixture.h"

namespace quor {
namespace {

using namespace std::chrono_literals;

// Polls try_recv every millisecond until the deadline passes (20 s by default), so a worker that
// never answers gives nullopt instead of hanging the test; it returns the first result that
// arrives.
std::optional<WorkerResult> recv_within(Receiver<WorkerResult>& rx, std::chrono::milliseconds timeout = 20s) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (auto r = rx.try_recv()) return r;
    std::this_thread::sleep_for(1ms);
  }
  return std::nullopt;
}

template <class R>
R expect_reply(Receiver<WorkerResult>& rx) {
  auto r = recv_within(rx);
  if (!r) {
    ADD_FAILURE() << "no reply";
    return R{};
  }
  // get_if gives null when the variant holds another alternative; index() in the message names the
  // alternative that actually came back.
  const R* x = std::get_if<R>(&*r);
  if (!x) {
    ADD_FAILURE() << "reply of another kind (index " << r->index() << ")";
    return R{};
  }
  return *x;
}

// Four tasks are queued before any reply is read, and the checks expect replies in send order (7,
// 8, 9, 10). The two requests against a directory that is not a repository must fail without
// stopping the two later ones against the real repository.
TEST(GitWorker, AnswersOutsideARepositoryWithLibgit2sErrorAndKeepsAnswering) {
  gitfix::TempRepo repo;
  repo.write("a.txt", "one\n");
  repo.commit_all("first");
  // a.txt is committed and then rewritten, which leaves exactly one unstaged change for the status
  // and diff requests.
  repo.write("a.txt", "two\n");
  // Created with init false, this directory holds no repository, so both requests on it must come
  // back with an error.
  gitfix::TempRepo elsewhere(gitfix::TempRepo::Options{.init = false});
  const std::string nowhere = elsewhere.path().string();
  const std::string root = repo.path().string();

  TaskCoordinator c;
  // The last number in each task comes back as the reply's generation, and that is how each reply
  // is matched to its request.
  c.git_tx.send(task::LoadStatus{nowhere, 7});
  c.git_tx.send(task::LoadDiff{nowhere, "a.txt", 8, 3, false, true});
  c.git_tx.send(task::LoadStatus{root, 9});
  c.git_tx.send(task::LoadDiff{root, "a.txt", 10, 3, false, true});

  auto s = expect_reply<result::StatusLoaded>(c.result_rx);
  EXPECT_EQ(s.generation, 7u);
  ASSERT_TRUE(s.error);
  // The error text is matched by substring, so any wording around the phrase still passes.
  EXPECT_NE(s.error->find("could not find repository"), std::string::npos) << *s.error;

  auto d = expect_reply<result::DiffLoaded>(c.result_rx);
  EXPECT_EQ(d.generation, 8u);
  EXPECT_TRUE(d.error);

  s = expect_reply<result::StatusLoaded>(c.result_rx);
  EXPECT_EQ(s.generation, 9u);
  EXPECT_FALSE(s.error);
  ASSERT_EQ(s.snapshot.unstaged.size(), 1u);
  EXPECT_EQ(s.snapshot.unstaged[0].path, "a.txt");
  EXPECT_EQ(s.snapshot.branch, "main");

  d = expect_reply<result::DiffLoaded>(c.result_rx);
  EXPECT_EQ(d.generation, 10u);
  EXPECT_FALSE(d.error);
  ASSERT_TRUE(d.diff);
  EXPECT_EQ(d.diff->diff.path, "a.txt");

  // A path with no change is not an error: the reply has no error and no diff, which sets it apart
  // from the failures above.
  c.git_tx.send(task::LoadDiff{root, "unchanged.txt", 11, 3, false, true});
  d = expect_reply<result::DiffLoaded>(c.result_rx);
  EXPECT_EQ(d.generation, 11u);
  EXPECT_FALSE(d.error);
  EXPECT_FALSE(d.diff) << "no change: no diff";
}

// The colouring runs over the lines of all hunks as one text, so state such as an open
// comment carries from one line to the next, and is split back per hunk.
TEST(HighlightDiff, GivesEveryLineOfEveryHunkItsTokensOrNothingForAnUncolouredType) {
  gitfix::TempRepo repo;
  std::string text;
  for (int i = 0; i < 30; ++i) text += "int v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  repo.write("m.cpp", text);
  // The same content under an extension with no colouring is used at the end to check the
  // uncoloured reply.
  repo.write("m.quorunknown", text);
  repo.commit_all("first");
  std::string changed = text;
  changed.replace(0, changed.find('\n'), "/* opened");
  changed += "int tail = 1; */\n";
  repo.write("m.cpp", changed);
  repo.write("m.quorunknown", changed);

  // run_git_task is called directly and gives its reply at once, without the coordinator's queues.
  auto reply = tasks::run_git_task(task::LoadDiff{repo.path().string(), "m.cpp", 1, 3, false, true});
  const auto& d = std::get<result::DiffLoaded>(reply);
  ASSERT_TRUE(d.diff);
  const auto& hunks = d.diff->diff.hunks;
  ASSERT_EQ(hunks.size(), 2u);
  ASSERT_TRUE(d.diff->highlights);
  ASSERT_EQ(d.diff->highlights->size(), hunks.size());
  // For every hunk and line, the tokens' texts (.second) joined together must equal the line's
  // content exactly, so colouring neither drops nor adds characters.
  for (std::size_t h = 0; h < hunks.size(); ++h) {
    ASSERT_EQ((*d.diff->highlights)[h].size(), hunks[h].lines.size());
    for (std::size_t l = 0; l < hunks[h].lines.size(); ++l) {
      const auto& tokens = (*d.diff->highlights)[h][l];
      ASSERT_TRUE(tokens);
      std::string joined;
      for (const auto& t : *tokens) joined += t.second;
      EXPECT_EQ(joined, hunks[h].lines[l].content);
    }
  }
  // Inside the comment opened in the first hunk, a line of the second hunk is one token.
  const auto& last = (*d.diff->highlights)[1].back();
  EXPECT_EQ(hunks[1].lines.back().content, "int tail = 1; */");
  EXPECT_GE(last->size(), 1u);
  EXPECT_EQ(last->front().second.substr(0, 3), "int");
  EXPECT_EQ(last->front().first, (*d.diff->highlights)[0][1]->front().first) << "still comment-coloured";

  auto plain = tasks::run_git_task(task::LoadDiff{repo.path().string(), "m.quorunknown", 2, 3, false, true});
  const auto& p = std::get<result::DiffLoaded>(plain);
  ASSERT_TRUE(p.diff);
  // For a type with no colouring, highlights is empty as a whole, not a list of empty token lists.
  EXPECT_FALSE(p.diff->highlights);
}

}  // namespace
}  // namespace quor
