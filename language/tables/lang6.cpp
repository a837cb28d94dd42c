// Language 6: the tables of language 1 under its own language code. The
// arrays are language 1's own objects, so the two descriptors differ only in
// their language word.

#include "language/tables/builtin_tables.h"
#include "language/tables/lang1_tables.h"

constinit const LanguageDescriptor LANGUAGE_6_DESCRIPTOR = language_1::descriptor_for(6);
