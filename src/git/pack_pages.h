// Giving back the resident pages of the pack files libgit2 maps.
//
// libgit2 maps pack files (and their indexes) in windows of up to a gigabyte and keeps them
// mapped while the object database lives. Every page a read touches stays resident, and the
// kernel maps pages around each fault, so reading every commit of a long history (a walk
// without graph data, a search) leaves as much of the pack resident as the git command's own
// peak: 600 MB for 100,000 commits in a pack whose commits lie among their trees and blobs.
// Smaller windows under a mapping limit bound that too, but every read outside the few windows
// then maps and unmaps one, which doubled a search.
//
// These mappings are read-only views of files git never changes in place, so dropping their
// pages loses nothing: the next read faults them in again from the page cache, at the price of
// a minor fault. The history calls this when a walk, a page or a search is done.
#pragma once

namespace quor::git {

// Drops the resident pages of every mapped pack and pack index of this process.
void release_pack_pages();

}  // namespace quor::git
