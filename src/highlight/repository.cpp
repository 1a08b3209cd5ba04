#include "highlight/repository.h"

#include <KSyntaxHighlighting/Repository>

namespace quor::highlight {

KSyntaxHighlighting::Repository& thread_repository() {
  thread_local KSyntaxHighlighting::Repository repo;
  return repo;
}

}  // namespace quor::highlight
