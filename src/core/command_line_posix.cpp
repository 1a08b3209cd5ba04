#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/command_line.h"
#include "core/i18n.h"
#include "core/quote.h"

namespace quor::command_line {
namespace {

constexpr i18n::Text kCannotStartIn{"cannot start in ", "无法在此目录中启动："};

Error start_error(const std::string& dir, int err) {
  return Error{std::string(i18n::t(kCannotStartIn)) + quote::quoted(dir) + ": " + std::strerror(err)};
}

}  // namespace

Result<void> enter_start_dir(const std::string& dir) {
  // A directory that can be entered but not listed would show an empty tree with no reason
  // given; it is refused here, where the reason can still be printed. Listed before it is
  // entered, so a refusal leaves the process where it was.
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return start_error(dir, errno);
  ::closedir(listing);
  if (::chdir(dir.c_str()) != 0) return start_error(dir, errno);
  std::string cwd(4096, '\0');
  while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) return {};  // PWD stays as it was; nothing else depends on it
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(std::strlen(cwd.c_str()));
  ::setenv("PWD", cwd.c_str(), 1);
  return {};
}

}  // namespace quor::command_line
