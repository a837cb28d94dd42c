// The built-in languages' names and tags, read from the registry.

#include "library/languages.h"

#include "language/language.h"

namespace tarn {

const std::vector<LanguageName>& languages() {
  static const std::vector<LanguageName> rows = [] {
    std::vector<LanguageName> r;
    for (int16_t code : BUILTIN_LANGUAGES) {
      r.push_back(LanguageName{code, language_builtin_name(code), language_builtin_tag(code)});
    }
    return r;
  }();
  return rows;
}

int16_t language_tables(int16_t code) { return language_for_source(code); }

const char* language_tag(int16_t code) {
  const char* tag = language_builtin_tag(language_for_source(code));
  return tag != nullptr ? tag : language_builtin_tag(1);
}

}  // namespace tarn
