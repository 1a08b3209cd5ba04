// Texts of the Files tab's drawing.
#pragma once

#include "core/i18n.h"

namespace quor::ui::files_text {

// In the preview while a folder is selected, after its name and a "/".
inline constexpr i18n::Text kFolderSelected{" is a folder: Enter opens or closes it",
                                            " 是文件夹：按 Enter 展开 / 收起"};

}  // namespace quor::ui::files_text
