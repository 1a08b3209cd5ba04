// The context menu's reveal: the desktop's file manager shows the entry, selected. Where no
// file manager can be asked (no desktop session) the menu's "not supported" toast says so;
// any other failure to start it is an Error toast with the reason.
#include <string_view>

#include "app/files/files_tab.h"
#include "app/files/file_ops_texts.h"
#include "files/reveal.h"

namespace quor {

void FilesTab::reveal_in_file_manager(const std::filesystem::path& abs) {
  auto r = files::reveal_in_file_manager(abs);
  if (r) return;
  if (std::string_view(r.error().message).find("not supported") != std::string_view::npos)
    ctx_->toast(std::string(i18n::t(file_ops_texts::kRevealNotSupported)), Toast::Kind::Error);
  else
    ctx_->toast(r.error().message, Toast::Kind::Error);
}

}  // namespace quor
