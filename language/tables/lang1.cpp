// Language 1: its descriptor over the tables of lang1_tables.h.

#include "language/tables/builtin_tables.h"
#include "language/tables/lang1_tables.h"

// constinit: built at compile time, so no start-up code can see it unset.
constinit const LanguageDescriptor LANGUAGE_1_DESCRIPTOR = language_1::descriptor_for(1);
