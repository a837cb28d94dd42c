// The engine's last-error code. Set by language selection, the dictionary
// handle, insertion and the revision 5 reader; read by tests and by the
// conversion runs' decisions, never shown to the user.
#pragma once

#include <cstdint>

enum : int16_t {
  DICT_ERR_LANGUAGE = 1024,      // the file's language is not the current one (or the reader table's)
  DICT_ERR_NO_MEMORY = 1025,     // no memory for a handle
  DICT_ERR_OPEN = 1026,          // cannot create or open; or the dictionary is read-only
  DICT_ERR_BLOCK = 1027,         // a block cannot be read or written, the length cannot be told,
                                 // or the handle is in the failed state
  DICT_ERR_WORD = 1028,          // the classified word cannot be stored
  DICT_ERR_NOT_DICTIONARY = 1030,  // wrong length, type byte or language code; or broken content
  DICT_ERR_OTHER_SOURCE = 1033,  // a continuing next-word call for another source
  DICT_ERR_BLOCK_LIMIT = 1034,   // a split would need a block number above 32767
  DICT_ERR_LEVEL_LIMIT = 1035,   // the root would split with the tree at its most levels
  DICT_ERR_NO_DESCRIPTOR = 2306, // no descriptor registered for the language selected
};

// The last code set (0 before any).
int16_t dict_error();

// Sets the last-error code.
void dict_set_error(int16_t code);
