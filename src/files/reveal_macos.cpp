#include <system_error>

#include "files/reveal.h"
#include "files/reveal_spawn.h"

namespace quor::files {

Result<void> reveal_in_file_manager(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(path, ec);
  if (ec) return Error{ec.message()};
  // An absolute path cannot be read as an option of open.
  auto r = detail::spawn_detached({"open", "-R", abs.native()});
  if (!r) return Error{"open -R failed: " + r.error().message};
  return {};
}

}  // namespace quor::files
