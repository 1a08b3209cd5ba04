// Texts of the Files tab's drawing.
#pragma once

#include "core/i18n.h"

namespace quor::ui::files_text {

// In the preview while a folder is selected, after its name and a "/".
inline constexpr i18n::Text kFolderSelected{" is a folder: Enter opens or closes it",
                                            " 是文件夹：按 Enter 展开 / 收起"};

// The status line's names of the tab's most used keys.
inline constexpr i18n::Text kHintOpen{"open", "打开"};
inline constexpr i18n::Text kHintRename{"rename", "重命名"};
inline constexpr i18n::Text kHintTrash{"trash", "移到回收站"};
inline constexpr i18n::Text kHintRefresh{"refresh", "刷新"};

}  // namespace quor::ui::files_text
