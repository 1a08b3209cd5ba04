// Prints the manual page quor(1): the template with its version and its key list filled in.
// The build runs it, so the keys on the page are the rows the help overlay draws, in their
// English texts, and cannot drift from what the program does.
//
//   quor_man TEMPLATE VERSION [OUTPUT]      (without OUTPUT: standard output)
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "help_rows.h"
#include "roff.h"

namespace {

int fail(const std::string& why) {
  std::fprintf(stderr, "quor_man: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) return fail("usage: quor_man TEMPLATE VERSION [OUTPUT]");
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return fail(std::string("cannot read ") + argv[1]);
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<quor::roff::KeyRow> rows = quor::roff::help_rows();
  auto filled = quor::roff::fill(page, {{"VERSION", argv[2]}, {"KEYS", quor::roff::key_list(rows)}});
  if (!filled) return fail(std::string(argv[1]) + " names a value this program does not fill in");
  if (argc == 4) {
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << *filled;
    out.flush();
    if (!out) return fail(std::string("cannot write ") + argv[3]);
    return 0;
  }
  if (std::fputs(filled->c_str(), stdout) < 0 || std::fflush(stdout) != 0) return fail("cannot write the page");
  return 0;
}
