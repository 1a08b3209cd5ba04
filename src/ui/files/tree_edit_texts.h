// Texts of the inline editor, the delete prompt's badges and the tree's context menu.
#pragma once

#include "core/i18n.h"

namespace quor::ui::tree_edit_texts {

inline constexpr i18n::Text kNewFileName{"New file name…", "新文件名…"};
inline constexpr i18n::Text kNewFolderName{"New folder name…", "新文件夹名…"};
inline constexpr i18n::Text kNewName{"New name…", "新名字…"};
inline constexpr i18n::Text kTrashBadge{" 🗑 TRASH ", " 🗑 回收站 "};
inline constexpr i18n::Text kDeleteBadge{" ⚠ DELETE ", " ⚠ 删除 "};

inline constexpr i18n::Text kMenuNewFile{"New File", "新建文件"};
inline constexpr i18n::Text kMenuNewFolder{"New Folder", "新建文件夹"};
inline constexpr i18n::Text kMenuRename{"Rename", "重命名"};
inline constexpr i18n::Text kMenuDelete{"Delete", "删除"};
inline constexpr i18n::Text kMenuReveal{"Reveal in file manager", "在文件管理器中显示"};

}  // namespace quor::ui::tree_edit_texts
