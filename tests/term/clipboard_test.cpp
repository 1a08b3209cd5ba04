// The clipboard through the terminal: base64 as RFC 4648 gives it, the OSC 52 sequence, the
// size cap, and write failures reported.
#include <gtest/gtest.h>

#include <string>

#include "term/clipboard.h"

namespace quor::term {
namespace {

TEST(Clipboard, Base64MatchesTheRfcVectorsAndAllByteValues) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe", 3), "AP/+"},  // bytes above 0x7f and NUL
  };
  for (const Case& c : cases) EXPECT_EQ(base64_encode(c.in), c.out) << c.in;
  EXPECT_EQ(base64_encode(std::string(57, 'a')).find('\n'), std::string::npos) << "no line breaks";
}

TEST(Clipboard, TheSequenceGoesOutFlushedAndOversizedTextIsRefused) {
  MemoryOutput out;
  ASSERT_TRUE(copy_to_clipboard(out, "abc"));
  EXPECT_EQ(out.written, "\x1b]52;c;YWJj\a");
  EXPECT_TRUE(out.pending.empty());

  MemoryOutput big;
  ASSERT_TRUE(copy_to_clipboard(big, std::string(kClipboardMaxBytes, 'x')));
  auto r = copy_to_clipboard(big, std::string(kClipboardMaxBytes + 1, 'x'));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("KiB"), std::string::npos);
  EXPECT_EQ(big.flushes, 1) << "nothing of the refused text was sent";

  MemoryOutput gone;
  gone.fail = true;
  EXPECT_FALSE(copy_to_clipboard(gone, "abc"));
}

}  // namespace
}  // namespace quor::term
