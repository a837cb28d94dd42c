// The built-in descriptors, one per language file in this directory. Each
// refers to that language's code table, class table, rule trie, rule
// strings and key table, all constant data.
#pragma once

#include "language/language.h"

extern const LanguageDescriptor LANGUAGE_1_DESCRIPTOR;
extern const LanguageDescriptor LANGUAGE_2_DESCRIPTOR;
extern const LanguageDescriptor LANGUAGE_3_DESCRIPTOR;
extern const LanguageDescriptor LANGUAGE_4_DESCRIPTOR;
extern const LanguageDescriptor LANGUAGE_5_DESCRIPTOR;
extern const LanguageDescriptor LANGUAGE_6_DESCRIPTOR;
extern const LanguageDescriptor LANGUAGE_7_DESCRIPTOR;
extern const LanguageDescriptor LANGUAGE_10_DESCRIPTOR;
