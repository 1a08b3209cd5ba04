// Copies: started from place mode on the UI thread, run on the copy worker (its own thread,
// so a long copy never holds up the tree listings, previews and file operations queued on
// the files worker), cancelled by Esc or by quitting.
#include <chrono>
#include <thread>

#include "app/files/files_tab.h"
#include "app/files/files_tasks.h"
#include "files/copy.h"

namespace quor {

void FilesTab::request_file_copy(std::vector<std::filesystem::path> sources, std::filesystem::path destination) {
  RequestSlot& slot = copy_slot;
  if (slot.in_flight) {
    ctx_->toast(std::string(i18n::t(kCopyInProgress)), Toast::Kind::Warning);
    return;
  }
  copy_control = std::make_shared<CopyControl>();
  copy_started_at = ctx_->now();
  const Generation g = slot.issue();
  copy_tx_->send(CopyTask{std::move(sources), std::move(destination), g, copy_control});
}

void FilesTab::cancel_copy() {
  if (copy_slot.in_flight && copy_control) copy_control->cancel.store(true);
}

bool FilesTab::finish_copy_before_exit(std::chrono::milliseconds limit) {
  if (!copy_slot.in_flight || !copy_control) return true;
  copy_control->cancel.store(true);
  // The worker checks the flag before every file and after every piece of one (a fraction of
  // a second of copying), then removes what it had half built; the process must not end under
  // it.
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!copy_control->finished.load()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

namespace tasks {

result::CopyDone run(const task::CopySources& t) {
  files::CopyOptions options;
  CopyControl* control = t.control.get();
  if (control) {
    options.cancel = &control->cancel;
    options.progress = [control](const files::CopyProgress& p) {
      control->files.store(p.files, std::memory_order_relaxed);
      control->bytes.store(p.bytes, std::memory_order_relaxed);
    };
  }
  // Set however the copy ends, an escaping exception included: quitting waits for it.
  struct Finished {
    CopyControl* c;
    ~Finished() {
      if (c) c->finished.store(true);
    }
  } finished{control};
  result::CopyDone r{t.generation, std::nullopt, 0, 0};
  if (auto n = files::copy_sources(t.sources, t.destination, options)) {
    r.copied = n->copied;
    r.skipped = n->skipped;
  } else {
    r.error = n.error().message;
  }
  return r;
}

}  // namespace tasks

}  // namespace quor
