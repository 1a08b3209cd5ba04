// The context menu's reveal: the desktop's file manager shows the entry, selected. Where no
// file manager can be asked (no desktop session) the menu's "not supported" toast says so;
// any other failure to start it is an Error toast with the reason.
#include <string_view>

#include "app/files/files_tab.h"
#include "core/i18n.h"
#include "files/reveal.h"

namespace quor {

namespace {

constexpr i18n::Text kRevealNotSupported{"Reveal in file manager is not supported on this system yet",
                                         "在文件管理器中显示 目前不支持此系统"};

}  // namespace

void FilesTab::reveal_in_file_manager(const std::filesystem::path& abs) {
  auto r = files::reveal_in_file_manager(abs);
  if (r) return;
  if (std::string_view(r.error().message).find("not supported") != std::string_view::npos)
    ctx_->toast(std::string(i18n::t(kRevealNotSupported)), Toast::Kind::Error);
  else ctx_->toast(r.error().message, Toast::Kind::Error);
}

}  // namespace quor
