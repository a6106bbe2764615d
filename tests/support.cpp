/*
 * Loads fixture texts and checks UTF-8 strictly for the test executables; a fixture that can't be
 * read fails the calling test but still returns a string.
 */
#include "support.h"

#include <gtest/gtest.h>

#include "fixture_file.h"

std::string fixture(const std::string &name) {
  std::string s;
  EXPECT_TRUE(vund_read_fixture(name, &s)) << "missing fixture " << name;
  return s;
}

bool utf8_valid(const std::string &s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80       ? 1
              : b >> 5 == 6  ? 2
              : b >> 4 == 14 ? 3
              : b >> 3 == 30 ? 4
                             : 0;
    if (!len || i + len > s.size()) return false;
    // Keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three.
    unsigned long cp = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len; k++) {
      const unsigned char x = static_cast<unsigned char>(s[i + k]);
      if ((x & 0xC0) != 0x80) return false;
      cp = cp << 6 | (x & 0x3F);
    }
    // Least code point per length, so C0 80, which decodes to 0, is refused.
    static const unsigned long min[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}
