/*
 * Sends text to the clipboard as an OSC 52 sequence: the bytes are base64-encoded, wrapped,
 * checked against the size cap, written and flushed.
 */
#include "term/clipboard.h"

namespace quor::term {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Four output characters per started three-byte group, so 4 bytes reserve 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // For a tail of "ab", v is 0x616200, which yields "YWI" plus one '='. A tail of "a" yields
    // "YQ==".
    const unsigned v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0u);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

std::string osc52_sequence(std::string_view text) {
  std::string s = "\033]52;c;";
  s += base64_encode(text);
  s += '\a';
  return s;
}

Result<void> copy_to_clipboard(Output& out, std::string_view text) {
  // The size check comes before any write, so an oversized text sends nothing; the message reports
  // 256 KiB.
  if (text.size() > kClipboardMaxBytes) {
    return Error{"the selection is larger than " + std::to_string(kClipboardMaxBytes / 1024) + " KiB"};
  }
  // The flush runs only after a successful write.
  if (auto r = out.write(osc52_sequence(text)); !r) return r;
  return out.flush();
}

}  // namespace quor::term
