// Texts of the frame around the tabs (title, status line) and of the program-wide keys.
#pragma once

#include "core/i18n.h"

namespace quor::ui::chrome_text {

// Before the branch in the title when symbols are off ("ui.icons" = "false").
inline constexpr i18n::Text kBranchWord{"  branch ", "  分支 "};

// The toast after L switched the language; each reads in the language it names.
inline constexpr i18n::Text kLanguageSwitched{"Language: English (L switches)", "界面语言：中文（按 L 切换）"};

// The help's Tab key: this, then the tabs' names in order ("Next tab: Files → Search → …").
inline constexpr i18n::Text kNextTab{"Next tab: ", "下一个标签页："};

// The status line's names of the keys every tab shares.
inline constexpr i18n::Text kHintQuit{"quit", "退出"};
inline constexpr i18n::Text kHintHelp{"help", "帮助"};

}  // namespace quor::ui::chrome_text
