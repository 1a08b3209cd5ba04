// Writes the commit draft on a thread of its own, so typing never waits for the disk.
//
// Texts are posted from the UI thread; the writer keeps only the newest one not yet written
// (a burst of saves is one write) and writes it with commit::write_draft (a temporary file
// renamed over the draft). The thread starts with the first post. Its end writes what is
// still pending before it returns, so a draft saved on close or at exit is on disk once the
// writer is gone.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quor::commit {

class DraftWriter {
 public:
  DraftWriter() = default;
  ~DraftWriter();
  DraftWriter(const DraftWriter&) = delete;
  DraftWriter& operator=(const DraftWriter&) = delete;

  // The draft of the repository whose git folder is `git_dir` becomes `text` (empty: removed).
  void post(const std::filesystem::path& git_dir, std::string text);
  // Waits until everything posted is written.
  void flush();
  // The reason the last write failed, once.
  std::optional<std::string> take_error();

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;  // the writer: something was posted, or stop
  std::condition_variable idle_;  // flush(): nothing pending nor being written
  std::optional<std::pair<std::filesystem::path, std::string>> pending_;
  bool writing_ = false;
  bool stop_ = false;
  std::optional<std::string> error_;
  std::thread thread_;
};

}  // namespace quor::commit
