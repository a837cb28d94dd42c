// The engine's status codes in words.
#include "format/status.h"

const char* engine_status_text(int code) {
  switch (code) {
    case ENGINE_OK:
      return "no error";
    case DICT_ERR_LANGUAGE:
      return "its language is not the one its reader reads";
    case DICT_ERR_NO_MEMORY:
      return "out of memory";
    case DICT_ERR_OPEN:
      return "it cannot be opened";
    case DICT_ERR_BLOCK:
      return "a block cannot be read";
    case DICT_ERR_WORD:
      return "the word cannot be stored";
    case DICT_ERR_NOT_DICTIONARY:
      return "a block breaks the rules of its format";
    case DICT_ERR_OTHER_SOURCE:
      return "no iteration of the source has begun";
    case DICT_ERR_BLOCK_LIMIT:
    case DICT_ERR_LEVEL_LIMIT:
      return "its tree passes the format's limits";
    case DICT_ERR_NO_DESCRIPTOR:
      return "no tables for its language";
    default:
      return "its reader stopped";
  }
}
