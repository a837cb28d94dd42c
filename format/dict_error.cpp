// The engine-wide last-error code.
#include "format/dict_error.h"

namespace {
int16_t g_dict_error = 0;
}

int16_t dict_error() { return g_dict_error; }

void dict_set_error(int16_t code) { g_dict_error = code; }
