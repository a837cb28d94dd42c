// The built-in languages as the tools name them: number, name and tag, one
// row each from the language registry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

struct LanguageName {
  int16_t number;
  const char* name;  // "english"
  const char* tag;   // "en_US": language and region
};

// Every built-in language, in the order of their numbers.
const std::vector<LanguageName>& languages();

// The language whose tables read a header's code: the code itself when it
// has tables, 1 for 8, 9, 11 and 12; 0 for none.
int16_t language_tables(int16_t code);

// The tag of the language whose tables read `code`; language 1's for a
// code without tables.
const char* language_tag(int16_t code);

}  // namespace tarn
