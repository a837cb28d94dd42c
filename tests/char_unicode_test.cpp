// The character set's table of code points against the engine's case
// tables and Unicode itself, and tarn's UTF-8 conversion in both ways.

#include "language/char_unicode.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include "language/char_tables.h"
#include "library/text.h"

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

namespace {

// What text_from_utf8 answers by normalising every text with utf8proc
// first, then looking each character up: the answer its shortcut for text
// below the combining marks must give too.
TextError normalised_answer(const std::string& text, std::string* out, uint32_t* bad) {
  out->clear();
  *bad = 0;
  utf8proc_uint8_t* normal = nullptr;
  const utf8proc_ssize_t n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                   &normal, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (n < 0) return TextError::invalid_utf8;
  TextError result = TextError::none;
  for (utf8proc_ssize_t at = 0; at < n;) {
    utf8proc_int32_t cp = 0;
    at += utf8proc_iterate(normal + at, n - at, &cp);
    if (cp == 0) {
      result = TextError::nul;
      break;
    }
    const int byte = char_from_unicode(static_cast<uint32_t>(cp));
    if (byte < 0) {
      *bad = static_cast<uint32_t>(cp);
      result = TextError::not_in_set;
      break;
    }
    out->push_back(static_cast<char>(byte));
  }
  std::free(normal);
  if (result != TextError::none) out->clear();
  return result;
}

std::string utf8_of(uint32_t cp) {
  utf8proc_uint8_t bytes[4];
  const utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), bytes);
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
}

}  // namespace

TEST(TarnText, TextBelowTheCombiningMarksConvertsAsNormalisingItWould) {
  // Every pair of characters below U+0300 (and each alone): none has
  // another normal form and none composes with another, so looking them
  // up as they are gives what normalising first gives.
  constexpr uint32_t LIMIT = 0x300;
  std::string out;
  std::string want;
  uint32_t bad = 0;
  uint32_t want_bad = 0;
  for (uint32_t a = 0; a < LIMIT; a++) {
    const std::string first = utf8_of(a);
    // b == LIMIT: the character alone.
    for (uint32_t b = 0; b <= LIMIT; b++) {
      const std::string text = b == LIMIT ? first : first + utf8_of(b);
      const TextError got = text_from_utf8(text, &out, &bad);
      ASSERT_EQ(got, normalised_answer(text, &want, &want_bad)) << std::hex << a << " " << b;
      ASSERT_EQ(out, want) << std::hex << a << " " << b;
      ASSERT_EQ(bad, want_bad) << std::hex << a << " " << b;
      ASSERT_TRUE(text_is_utf8(text));
    }
  }
}

TEST(TarnText, TheShortcutGivesWayWhereNormalisingDecides) {
  // Texts that begin as plain text and go on with what only normalising
  // judges: the answer is the normalised one, whatever came first.
  const char* const texts[] = {
      "cafe\xCC\x81",                // a combining acute: composed
      "\x01" "e\xCC\x81",            // a character without a byte, then a composition
      "x\x01\xFF",                   // a character without a byte, then no UTF-8
      "ab\xC0\x80",                  // an overlong NUL
      "ab\xC1\xBF",                  // an overlong DEL
      "\xC2",                        // cut off
      "a\xCB",                       // cut off, the greatest plain lead byte
      "\xCB\xBF",                    // U+02FF, the last plain character
      "\xCC\x80",                    // U+0300, the first combining mark
      "\x80",                        // a continuation byte alone
      "\xC2\x41",                    // a lead byte without its continuation
      "\xED\xA0\x80",                // a surrogate
      "\xF4\x90\x80\x80",            // past U+10FFFF
      "\xE2\x82\xAC",                // the euro sign
      "\xE2\x82\xAC\xFF",            // the euro sign, then no UTF-8
  };
  for (const char* t : texts) {
    const std::string text(t);
    std::string out;
    std::string want;
    uint32_t bad = 0;
    uint32_t want_bad = 0;
    const TextError answer = normalised_answer(text, &want, &want_bad);
    EXPECT_EQ(text_from_utf8(text, &out, &bad), answer) << text;
    EXPECT_EQ(out, want) << text;
    EXPECT_EQ(bad, want_bad) << text;
    EXPECT_EQ(text_is_utf8(text), answer != TextError::invalid_utf8) << text;
  }
  EXPECT_TRUE(text_is_utf8(std::string("a\0b", 3)));
}
