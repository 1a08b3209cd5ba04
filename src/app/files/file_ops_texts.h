// Texts of the file operations (inline editor, delete prompt, context menu) beyond the
// numbered message table.
#pragma once

#include "core/i18n.h"

namespace quor::file_ops_texts {

inline constexpr i18n::Text kStillRunning{"A file operation is still running — please wait",
                                          "文件操作仍在进行中 — 请稍候"};
inline constexpr i18n::Text kRevealNotSupported{"Reveal in file manager is not supported on this system yet",
                                                "在文件管理器中显示 目前不支持此系统"};

}  // namespace quor::file_ops_texts
