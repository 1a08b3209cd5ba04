// The content of one regular file into a new, empty one: the fastest way the platform offers,
// still cancellable and still reporting progress as it goes.
//
// On Linux, in order:
//   1. a reflink (ioctl FICLONE): on file systems that share extents (btrfs, XFS) the copy is
//      a metadata operation, whatever the size;
//   2. the kernel's file-to-file copy (copy_file_range), which never brings the data to user
//      space; where it is refused (another file system on old kernels, a file system without
//      it), sendfile, and last read/write through a bounded buffer;
//   3. a file with holes (fewer blocks than its size says) is copied extent by extent
//      (SEEK_DATA / SEEK_HOLE) and the holes stay holes.
//
// The kernel copies as much as it is asked in one call, so the size of a call is what decides
// how soon a cancellation is seen. Calls start small and double while each one returns quickly,
// up to kMaxCopyCall; a call that takes long halves the next. A large file on a fast disk is
// thus copied in a few hundred calls of up to 256 MiB (about what one uninterrupted call costs),
// and a slow disk still hands control back several times a second:
//
//   call   1 MiB  2 MiB  4 MiB ... 256 MiB 256 MiB ...   (each < 40 ms: double)
//   call   256 MiB took 400 ms -> 128 MiB next
//
// Errors are errno values (0 = success); a cancellation is ECANCELED.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace quor::files::copy_data {

// The smallest and largest piece handed to the kernel in one call, and the read/write buffer.
inline constexpr std::size_t kMinCopyCall = std::size_t{1} << 20;
inline constexpr std::size_t kMaxCopyCall = std::size_t{256} << 20;
inline constexpr std::size_t kBufferSize = std::size_t{1} << 20;

// Called after each piece with its size in bytes; returning false stops the copy (ECANCELED).
using AfterChunk = std::function<bool(std::uint64_t)>;

// Copies all of `in` (a regular file open for reading at offset 0) into `out` (a new, empty
// regular file open for writing), to the end of `in` as it is read. `buffer` is grown to
// kBufferSize at most, and only when a read/write copy is needed.
int copy_file_data(int in, int out, std::vector<char>& buffer, const AfterChunk& after_chunk);

// The portable part: read/write from the current offsets to the end of `in` (at most `limit`
// bytes), through `buffer`.
int read_write_copy(int in, int out, std::uint64_t limit, std::vector<char>& buffer, const AfterChunk& after_chunk);

}  // namespace quor::files::copy_data
