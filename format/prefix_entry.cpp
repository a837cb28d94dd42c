// Decoding of one prefix-compressed node entry.

#include "format/prefix_entry.h"

int prefix_entry_take(const uint8_t* node, int position, int used, uint8_t* word, int* length, int capacity,
                      uint16_t* value) {
  // The value, the drop count and at least the terminator must lie before
  // the used length.
  if (position < 0 || position + 3 >= used) return -1;
  int drop = node[position + 2];
  if (drop > *length) return -1;
  int n = *length - drop;
  int at = position + 3;
  while (node[at] != 0) {
    if (n >= capacity) return -1;
    word[n++] = node[at++];
    if (at >= used) return -1;
  }
  word[n] = 0;
  *length = n;
  *value = static_cast<uint16_t>(node[position] | (node[position + 1] << 8));
  at++;
  return (at & 1) ? at + 1 : at;
}
