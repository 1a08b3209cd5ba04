// Texts of the Files tab's panels that the numbered message table does not hold.
#pragma once

#include "core/i18n.h"

namespace quor::ui::files_texts {

inline constexpr i18n::Text kNewFile{"New File", "新建文件"};
inline constexpr i18n::Text kNewFolder{"New Folder", "新建文件夹"};
inline constexpr i18n::Text kBinaryFile{"(binary file)", "(二进制文件)"};

}  // namespace quor::ui::files_texts
