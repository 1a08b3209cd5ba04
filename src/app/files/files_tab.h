// The Files tab's state: the file tree, the preview (also shown by the Search tab), file
// operations and copies, with their request slots. (The tree and the preview arrive with the
// Files tab; the slots and tab behaviour are here already.)
#pragma once

#include <optional>
#include <string>

#include "app/clock.h"
#include "app/tasks.h"
#include "core/request_slot.h"

namespace quor {

class App;

struct FilesTab {
  RequestSlot file_tree_slot;  // "files"
  RequestSlot preview_slot;    // "preview"
  RequestSlot copy_slot;       // "copy"
  RequestSlot mutation_slot;   // file operations (reported by toasts)
};

// Results of the files worker.
void apply(App& app, result::TreeLoaded&& r);
void apply(App& app, result::PreviewLoaded&& r);
void apply(App& app, result::CopyDone&& r);
void apply(App& app, result::FsMutationDone&& r);

namespace files_tab {
// Called once by App's constructor, after the repository is opened and the git preferences read.
void init(App& app);
// Every tick, whatever the active tab, before the active tab's own work.
void every_tick(App& app, Instant now);
// A new status snapshot was installed (the tree's git markers follow it).
void on_status(App& app);
void tick(App& app, Instant now);
void on_enter(App& app);
std::optional<std::string> activity(const App& app);
}  // namespace files_tab

}  // namespace quor
