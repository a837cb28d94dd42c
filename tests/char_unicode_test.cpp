// The character set's table of code points against the engine's case
// tables and Unicode itself, and tarn's UTF-8 conversion in both ways.

#include "language/char_unicode.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include "language/char_tables.h"
#include "tools/tarn/text.h"

TEST(CharUnicode, EveryByteWithAFormComesBackAndAgreesWithTheCaseTables) {
  int letters = 0;
  for (int c = 1; c < 256; c++) {
    const uint8_t b = static_cast<uint8_t>(c);
    const uint32_t cp = char_to_unicode(b);
    if (char_is_letter(b)) {
      ASSERT_NE(cp, CHAR_NO_UNICODE) << "letter " << c << " needs a code point";
      const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
      EXPECT_TRUE(category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_LO) << c;
      letters++;
    }
    if (cp == CHAR_NO_UNICODE) continue;
    EXPECT_EQ(char_from_unicode(cp), c) << c;
    // Folding a byte and lower-casing its character meet at the same place.
    if (CHAR_FLAGS[b] & CF_UPPER) {
      EXPECT_EQ(char_to_unicode(CHAR_FOLD[b]), static_cast<uint32_t>(utf8proc_tolower(static_cast<int>(cp)))) << c;
    }
    if (CHAR_FLAGS[b] & CF_LOWER) {
      EXPECT_EQ(char_to_unicode(CHAR_UPPER[b]), static_cast<uint32_t>(utf8proc_toupper(static_cast<int>(cp)))) << c;
    }
    // Alone, every character is already in NFC, so normalised text finds it.
    utf8proc_uint8_t one[4];
    const utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), one);
    utf8proc_uint8_t* normal = utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(
        std::string(reinterpret_cast<const char*>(one), static_cast<size_t>(n)).c_str()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(normal)), std::string(reinterpret_cast<const char*>(one), n)) << c;
    std::free(normal);
  }
  EXPECT_EQ(letters, 2 * 55 + 3);  // the case pairs and the three letters without a partner
  for (int c : {0x01, 0x04, 0x1F, 0x7F, 0x98, 0xFF}) EXPECT_EQ(char_to_unicode(static_cast<uint8_t>(c)), CHAR_NO_UNICODE);
  EXPECT_EQ(char_from_unicode(0x00FF), -1);
  EXPECT_EQ(char_from_unicode(0x1F600), -1);
}

TEST(TarnText, Utf8InAndOut) {
  struct Case {
    const char* utf8;
    const char* bytes;  // nullptr: refused
    TextError error;
  };
  const Case cases[] = {
      {"caf\xC3\xA9", "caf\x82", TextError::none},
      {"cafe\xCC\x81", "caf\x82", TextError::none},  // e and a combining acute: NFC makes one letter
      {"\xC3\x91" "and\xC3\xBA", "\xA5" "and\xA3", TextError::none},
      {"\xC5\x81\xC3\xB8", "\xCB\xED", TextError::none},
      {"ab\xFF", nullptr, TextError::invalid_utf8},
      {"\xC3", nullptr, TextError::invalid_utf8},
      {"\xE2\x82\xAC", nullptr, TextError::not_in_set},  // the euro sign
  };
  for (const Case& c : cases) {
    std::string out;
    uint32_t bad = 0;
    EXPECT_EQ(text_from_utf8(c.utf8, &out, &bad), c.error) << c.utf8;
    EXPECT_EQ(out, c.bytes == nullptr ? "" : c.bytes) << c.utf8;
    if (c.error == TextError::not_in_set) {
      EXPECT_EQ(bad, 0x20ACu);
    }
  }
  std::string out;
  EXPECT_EQ(text_from_utf8(std::string("a\0b", 3), &out), TextError::nul);
  bool escaped = false;
  EXPECT_EQ(text_to_utf8("x\x98y\\z", &escaped), "x\\x98y\\\\z");
  EXPECT_TRUE(escaped);
  EXPECT_EQ(text_to_utf8("caf\x82", &escaped), "caf\xC3\xA9");
  EXPECT_FALSE(escaped);
}
