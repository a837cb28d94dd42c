// The --language option of create and merge: a number, a name or a tag
// (tools/tarn/dictionary_file.h, language_from_name), given to the command
// as the language's number.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "tools/tarn/dictionary_file.h"

inline CLI::Validator language_option() {
  return CLI::Validator(
      [](std::string& given) {
        const int16_t language = language_from_name(given);
        if (language == 0) return "'" + given + "' is no language; the languages: " + language_names_text();
        given = std::to_string(language);
        return std::string();
      },
      "LANGUAGE");
}
