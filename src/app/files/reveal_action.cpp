#include "app/app.h"
#include "app/files/file_ops_texts.h"

namespace quor {

void App::reveal_in_file_manager(const std::filesystem::path&) {
  push_toast(std::string(i18n::t(file_ops_texts::kRevealNotSupported)), Toast::Kind::Error);
}

}  // namespace quor
