// The Files tab on the UI thread's side of the workers.
#include "app/app.h"
#include "app/settle.h"
#include "app/tabs.h"
#include "core/i18n.h"

namespace quor {

void apply(App& app, result::TreeLoaded&& r) { settle(app.files.file_tree_slot, r); }
void apply(App& app, result::PreviewLoaded&& r) { settle(app.files.preview_slot, r); }

void apply(App& app, result::CopyDone&& r) {
  RequestSlot& slot = app.files.copy_slot;
  if (!slot.accepts(r.generation)) return;
  slot.settle_ok();
  if (r.error) app.push_toast(i18n::copy_failed_toast(*r.error), Toast::Kind::Error);
  else app.push_toast(i18n::copied_toast(r.copied), Toast::Kind::Info);
}

void apply(App& app, result::FsMutationDone&& r) {
  RequestSlot& slot = app.files.mutation_slot;
  if (!slot.accepts(r.generation)) return;
  slot.settle_ok();
  if (r.error) app.push_toast(i18n::fs_mutation_error_toast(r.kind, *r.error), Toast::Kind::Error);
  else app.push_toast(i18n::fs_mutation_success_toast(r.kind), Toast::Kind::Info);
}

namespace files_tab {

void init(App&) {}
void every_tick(App&, Instant) {}
void on_status(App&) {}

void tick(App&, Instant) {}

void on_enter(App&) {}

std::optional<std::string> activity(const App& app) {
  const FilesTab& f = app.files;
  if (auto d = describe_slot(f.copy_slot, "copy")) return d;
  if (auto d = describe_slot(f.file_tree_slot, "files")) return d;
  return describe_slot(f.preview_slot, "preview");
}

}  // namespace files_tab

}  // namespace quor
