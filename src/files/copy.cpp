/*
 * Builds numbered alternative names for copies.
 */
#include "files/copy.h"

#include "files/fs_ops.h"

namespace quor::files {

std::string copy_name_candidate(std::string_view name, std::uint64_t n) {
  const std::string number = " (" + std::to_string(static_cast<unsigned long long>(n)) + ")";
  // For "report.pdf" and 2, the number goes before the dot: "report (2).pdf".
  std::size_t dot = extension_dot(name);
  if (dot == std::string_view::npos) return std::string(name) + number;
  std::string out(name.substr(0, dot));
  out += number;
  out += name.substr(dot);
  return out;
}

}  // namespace quor::files
