#include "highlight/repository.h"

#include <mutex>

#include <KSyntaxHighlighting/Repository>
#include <QBuffer>
#include <QByteArray>
#include <QXmlStreamReader>

namespace quor::highlight {
namespace {

// Grammars are read lazily, by whichever thread colours a file first, through Qt's XML
// reader, which looks its text codec up in a table shared by the whole process. Qt guards
// that table with a lock of its own that the thread sanitizer cannot see, and the first
// lookups also fill it. Reading one small document here, once, before any repository
// exists, fills the table under std::call_once: afterwards threads only read it.
void prepare_shared_xml_state() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const char* doc : {R"(<?xml version="1.0" encoding="UTF-8"?><a b="c">d</a>)", "<a/>"}) {
      QByteArray bytes(doc);
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::ReadOnly);
      QXmlStreamReader reader(&buffer);
      while (!reader.atEnd()) reader.readNext();
    }
  });
}

}  // namespace

KSyntaxHighlighting::Repository& thread_repository() {
  prepare_shared_xml_state();
  thread_local KSyntaxHighlighting::Repository repo;
  return repo;
}

}  // namespace quor::highlight
