// The options that name a language or a word list's encoding, checked as
// they are parsed.
//
// --language (create, merge): a number, a name or a tag
// (tools/tarn/dictionary_file.h, language_from_name), given to the command
// as the language's number. --encoding (create, add, remove): utf-8,
// system or any encoding iconv knows (tools/tarn/word_list.h).
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "tools/tarn/dictionary_file.h"
#include "tools/tarn/word_list.h"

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

inline CLI::Validator encoding_option() {
  return CLI::Validator(
      [](std::string& name) {
        ListEncoding ignored;
        return list_encoding_from_name(name, &ignored) ? std::string()
                                                       : "'" + name + "' is no encoding iconv knows (iconv -l lists them)";
      },
      "ENCODING");
}
