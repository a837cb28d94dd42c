// The engine's status codes: one list for every layer and every reader.
//
// Every engine call that can fail returns its code, or stores it where the
// caller asked for it: on the dictionary handle (dict_last_error), on a
// source (its reader's error call) or through an `int16_t* error` argument
// of an open call, for the object that could not be made. Nothing is kept
// process-wide. 0 is success; the numbers are part of the engine's
// contract (tests and the tools' decisions compare them) and never change.
// engine_status_text gives each a short reason in words, for messages.
#pragma once

#include <cstdint>

enum EngineStatus : int16_t {
  ENGINE_OK = 0,
  DICT_ERR_LANGUAGE = 1024,        // the file's language is not the one asked for (or the reader table's)
  DICT_ERR_NO_MEMORY = 1025,       // no memory for a handle or a source
  DICT_ERR_OPEN = 1026,            // cannot create or open; or the dictionary is read-only
  DICT_ERR_BLOCK = 1027,           // a block cannot be read or written, the length cannot be told,
                                   // the handle is in the failed state, or an iteration has failed
  DICT_ERR_WORD = 1028,            // the classified word cannot be stored
  DICT_ERR_NOT_DICTIONARY = 1030,  // wrong length, type byte or language code; or broken content
  DICT_ERR_OTHER_SOURCE = 1033,    // a continuing next-word call with no iteration of that source
  DICT_ERR_BLOCK_LIMIT = 1034,     // a split would need a block number above 32767
  DICT_ERR_LEVEL_LIMIT = 1035,     // the root would split with the tree at its most levels
  DICT_ERR_NO_DESCRIPTOR = 2306,   // no descriptor registered for the language asked for
};

// A short reason for `code`, in words ("out of memory"); a fixed text for
// every code, "no error" for 0 and a general one for a code not in the list.
// Never nullptr; the text is static.
const char* engine_status_text(int code);
