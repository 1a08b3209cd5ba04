// The grammar library's repository of this thread.
//
// Building one reads a few hundred grammar files (~5-15 ms) and the object must not be
// used from two threads, so every worker thread builds its own on first use and keeps it
// until the thread ends.
#pragma once

namespace KSyntaxHighlighting {
class Repository;
}

namespace quor::highlight {

KSyntaxHighlighting::Repository& thread_repository();

}  // namespace quor::highlight
