// What one open dictionary handle keeps in memory, and how much: the one
// place that says it. Every figure is made from the constants of the
// module that owns the area, so a change there changes it here.
//
//   AREA                 WHERE                          BYTES
//   the handle itself    CustomDictionary (dict.h)      sizeof, below: its
//                                                       Language (tables are
//                                                       shared constants, the
//                                                       code lookup is its
//                                                       own), its NodeCursor
//                                                       and its BlockCache of
//                                                       CACHE_SLOTS blocks
//   insertion state      InsertState (insert.cpp)       about 1.8 KiB, from
//                                                       the first insertion
//   node indexes         NodeIndexSet (node_index.h)    NODE_INDEX_SET_BYTES,
//                                                       from the first
//                                                       insertion; pages are
//                                                       touched as indexes
//                                                       are made
//   kept blocks          RecentBlocks (recent_blocks.h) RECENT_BLOCK_BYTES per
//                                                       file handle that has
//                                                       written a whole block
//
// A source of a reader keeps everything in its source object: a
// Rev3Source (one block buffer, its iteration and visited bits), a
// Rev4Source (a four-block cache and the blocks read ahead, the same), a
// Rev5Source (its BlockCache, the same), each within SOURCE_MOST_BYTES. A conversion holds one source
// and one new dictionary.
#pragma once

#include <cstddef>

#include "dictionary/dict.h"
#include "dictionary/node_index.h"
#include "dictionary/rev5_reader.h"
#include "storage/recent_blocks.h"

constexpr size_t HANDLE_BYTES = sizeof(CustomDictionary);
constexpr size_t HANDLE_CACHE_BYTES = sizeof(BlockCache);
constexpr size_t NODE_INDEX_SET_BYTES =
    NODE_INDEX_SLOTS * sizeof(NodeIndex) + NODE_INDEX_SLOTS * (sizeof(uint64_t) + sizeof(uint32_t)) + MAX_BLOCK_COUNT;
constexpr size_t RECENT_BLOCK_BYTES =
    static_cast<size_t>(RECENT_BLOCKS) * (BLOCK_SIZE + 8 + 1 + 4 + 2) + static_cast<size_t>(RECENT_WHERE) * 2;

// A writing handle at its largest, the figure the conversion's peak
// resident set follows (with the program itself and the source).
constexpr size_t HANDLE_MOST_BYTES = HANDLE_BYTES + 2048 + NODE_INDEX_SET_BYTES + RECENT_BLOCK_BYTES;
static_assert(HANDLE_MOST_BYTES < 2 * 1024 * 1024, "a writing handle stays within 2 MiB");

// A source at its largest; the revision 3 and 4 sources (legacy/, a layer
// above) are held to the same bound there.
constexpr size_t SOURCE_MOST_BYTES = 24 * 1024;
static_assert(sizeof(Rev5Source) <= SOURCE_MOST_BYTES, "a revision 5 source stays within its bound");
