// Showing a file or folder in the desktop's file manager, selected.
//
// Linux: the freedesktop file-manager interface over the session D-Bus,
//   org.freedesktop.FileManager1.ShowItems(["file:///home/me/a%20b.txt"], "")
// sent by `gdbus call`, started detached: its input and output are /dev/null, it runs in a
// session of its own (it can never touch the terminal the interface owns), and it is reaped
// by a thread of its own, so nothing is waited for and no zombie is left. Without a session
// bus or a display there is no file manager to ask: the error then says "not supported".
// macOS: `open -R` on the path, started the same way.
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"

namespace quor::files {

// Starts the reveal and returns at once. Errors: not supported here, or the start failed.
Result<void> reveal_in_file_manager(const std::filesystem::path& path);

// "file://" and the absolute path, every byte other than letters, digits, "-._~" and "/"
// written as %XX.
std::string file_uri(const std::filesystem::path& absolute);

}  // namespace quor::files
