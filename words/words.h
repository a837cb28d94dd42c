// Word layer (words/): classification, bucket keys, StoredWords and display forms.
// Uses the language, format and storage layers.
//
// From a displayed word to its StoredWord, in three modules: word
// classification (classify.h), bucket keys and code strings (bucket_key.h)
// and the StoredWord with its marker codes (stored_word.h). All three
// take the Language to use as an argument.
#pragma once

#include "words/bucket_key.h"
#include "words/classify.h"
#include "words/stored_word.h"
