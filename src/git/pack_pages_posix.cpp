/*
 * Scans this process's memory map and drops the resident pages of every read-only mapping of a
 * pack-directory .pack or .idx file with MADV_DONTNEED. Lines that do not parse are skipped, and
 * nothing happens if the map cannot be opened.
 */
#include "git/pack_pages.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace quor::git {

void release_pack_pages() {
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return;
  char line[4096];
  while (std::fgets(line, sizeof line, maps)) {
    unsigned long start = 0;
    unsigned long end = 0;
    char perms[8] = "";
    int path_at = 0;
    // start-end perms offset dev inode path
    if (std::sscanf(line, "%lx-%lx %7s %*s %*s %*s %n", &start, &end, perms, &path_at) < 3 || path_at == 0) continue;
    // The trailing space in the format skips the blanks after the inode, so an anonymous mapping
    // leaves an empty path, which never matches.
    std::string_view path(line + path_at);
    while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.remove_suffix(1);
    const bool pack_file = path.find("/objects/pack/pack-") != std::string_view::npos &&
                           (path.ends_with(".pack") || path.ends_with(".idx"));
    // Read-only mappings only: there is nothing of ours in them to lose.
    if (!pack_file || std::strncmp(perms, "r--", 3) != 0 || end <= start) continue;
    ::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);  // NOLINT(performance-no-int-to-ptr)
  }
  std::fclose(maps);
}

}  // namespace quor::git
