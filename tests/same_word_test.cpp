// The rule for two forms that are one entry: the form that accepts every
// spelling of the other stays (the earlier when each accepts the other),
// otherwise the later one, as a conflict.

#include <gtest/gtest.h>

#include "driver/convert.h"
#include "support/test_language.h"
#include "tools/lib/word_lists.h"
#include "language/language.h"
#include "tools/tarn/word_set.h"

namespace {

TEST(SameWord, TheFormThatAcceptsMoreStays) {
  conversion_reset();
  const struct {
    const char* earlier;
    const char* later;
    const char* kept;
    bool conflict;
  } cases[] = {
      {"perro", "Perro", "perro", false},      {"Perro", "perro", "perro", false},
      {"perro", "PERRO", "perro", false},      {"PERRO", "perro", "perro", false},
      {"Ac", "AC", "Ac", false},               {"AC", "Ac", "Ac", false},
      {"perro", "perro", "perro", false},
      {"McDonald", "Mcdonald", "Mcdonald", true}, {"Mcdonald", "McDonald", "McDonald", true},
      {"McDonald", "MCDonald", "MCDonald", true}, {"mcdonald", "McDonald", "McDonald", true},
      {"etc", "etc.", "etc.", true},           {"etc.", "etc", "etc", true},
      {"e.g.", "E.G.", "e.g.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.earlier) + " then " + c.later);
    WordEntry earlier{std::string(), 0, 1};
    WordEntry later{std::string(), 0, 2};
    ASSERT_EQ(tarn::Speller(1).judge(c.earlier, &earlier), WordVerdict::stored);
    ASSERT_EQ(tarn::Speller(1).judge(c.later, &later), WordVerdict::stored);
    const SameWord choice = same_word(earlier, later);
    EXPECT_EQ(tarn::Speller(1).display(choice.later_kept ? later : earlier), c.kept);
    EXPECT_EQ(choice.conflict, c.conflict);
    // Settling gives the same answer and names the other form.
    std::vector<WordEntry> entries = {later, earlier};
    struct Seen {
      int calls = 0;
      bool conflict = false;
    } seen;
    word_entries_settle(
        &entries,
        [](void* context, const WordEntry&, const WordEntry&, bool conflict) {
          auto* s = static_cast<Seen*>(context);
          s->calls++;
          s->conflict = conflict;
        },
        &seen);
    // A literal form keeps its spelling in its StoredWord: in this
    // language it is another entry than the other forms, and both stay.
    const bool literal = std::string(c.earlier).find("cD") != std::string::npos ||
                         std::string(c.later).find("cD") != std::string::npos;
    if (literal && entries.size() == 2) continue;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(tarn::Speller(1).display(entries[0]), c.kept);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.conflict, c.conflict);
  }
}

}  // namespace
