// The commit panel's keys and click commands: one action table over the feature. Closed, it
// answers `c` (open the panel) and `C` (commit through the user's editor) on the Git tab; open,
// it takes every key: its own rows first (commit, amend, close, cancel), then the message
// editor's.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "app/commit/commit_tab.h"
#include "core/value.h"
#include "term/event.h"
#include "ui/base/actions.h"

namespace quor::ui::commit_view {

// A key while the panel is closed (`c`, `C`): Ran::No for every other key.
Ran key_closed(CommitTab& commit, const term::KeyEvent& key);
// What a key did while the panel is open.
enum class Open : std::uint8_t {
  Consumed,  // a row of the table or the editor took it
  Pass,      // not the panel's (Ctrl+Z): the normal handling's
};
Open key_open(CommitTab& commit, const term::KeyEvent& key);
// Pasted text goes into the message, line breaks kept.
void paste(CommitTab& commit, std::string_view text);
Ran command(CommitTab& commit, std::string_view id, const Value& args);
std::span<const ActionInfo> actions();
// The wheel over the panel: git's words when they are shown, else the message.
void scroll(CommitTab& commit, int lines);

}  // namespace quor::ui::commit_view
