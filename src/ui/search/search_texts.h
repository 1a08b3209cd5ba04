// Texts of the search palettes and the Search tab that the numbered message table does not
// hold.
#pragma once

#include "core/i18n.h"

namespace quor::ui::search_texts {

inline constexpr i18n::Text kQuickOpenTitle{" Quick Open ", " 快速打开 "};
inline constexpr i18n::Text kQuickOpenRecentTitle{" Quick Open · recent ", " 快速打开 · 最近 "};
inline constexpr i18n::Text kNoMatchingFiles{"No matching files", "没有匹配的文件"};
inline constexpr i18n::Text kTypeToSearchFiles{"Type to search files…", "输入以搜索文件…"};
inline constexpr i18n::Text kIndexingFiles{"Indexing files…", "正在索引文件…"};
inline constexpr i18n::Text kIndexing{"indexing… · ", "索引中… · "};

inline constexpr i18n::Text kGlobalSearchTitle{" Global Search ", " 全局搜索 "};
inline constexpr i18n::Text kSearchTabTitleHint{" 🔎 Search · / to search ", " 🔎 搜索 · / 开始搜索 "};
inline constexpr i18n::Text kTypeToSearchContents{"Type to search file contents…", "输入以搜索文件内容…"};
inline constexpr i18n::Text kPressToSearch{"Press / or i to start searching", "按 / 或 i 开始搜索"};
inline constexpr i18n::Text kScanning{"Scanning…", "扫描中…"};
inline constexpr i18n::Text kNoMatches{"No matches", "没有匹配"};
inline constexpr i18n::Text kScanningNote{" · scanning…", " · 扫描中…"};
inline constexpr i18n::Text kRefineNote{"+ (refine)", "+ (请细化)"};

}  // namespace quor::ui::search_texts
