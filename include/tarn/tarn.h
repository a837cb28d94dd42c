/* libtarn: custom dictionaries of a spelling checker, from C.
 *
 * A dictionary file of any revision is opened into a handle (tarn_dict);
 * its facts, its words, lookups of spellings, the words that sound like a
 * spelling, the structure check and the conversion to the current revision
 * are calls on it. A revision 5 file opened for change takes words to add
 * and remove, staged on the handle and written by tarn_commit.
 *
 * Conventions:
 *   - every call returns a status (enum tarn_status); TARN_STATUS_OK is 0.
 *     tarn_status_text() names a status; tarn_reason() gives the reason of
 *     the last failed call on a handle in words ("block 12, entry 3: ...").
 *     A call that fails before a handle exists (tarn_open) leaves its
 *     reason in the `reason` buffer it is given, when not NULL;
 *   - words cross this interface as UTF-8 (NFC is applied to the words
 *     given); inside, the files hold the system's single-byte character
 *     set. A byte without a Unicode character comes out as \xNN (two
 *     capital hex digits) and a backslash as \\, as the tarn command writes
 *     them;
 *   - strings handed out (words, reasons, info fields) belong to the handle
 *     and stay valid until the next call on the same handle (for an
 *     iterator: on the same iterator) or its close;
 *   - no call ends the process or lets a C++ exception out; running out of
 *     memory is TARN_STATUS_NO_MEMORY;
 *   - distinct handles may be used from distinct threads at once; one
 *     handle (and the iterators of it) from one thread at a time.
 */
#ifndef TARN_TARN_H
#define TARN_TARN_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(TARN_BUILDING_LIBRARY)
#define TARN_API __attribute__((visibility("default")))
#else
#define TARN_API
#endif

#define TARN_VERSION_MAJOR 1
#define TARN_VERSION_MINOR 0
#define TARN_VERSION_PATCH 0
#define TARN_VERSION_STRING "1.0.0"
/* MAJOR * 10000 + MINOR * 100 + PATCH */
#define TARN_VERSION_NUMBER 10000

/* The version of the library the program runs with ("1.0.0"), and as a
 * number like TARN_VERSION_NUMBER. */
TARN_API const char* tarn_version(void);
TARN_API int tarn_version_number(void);

enum tarn_status {
  TARN_STATUS_OK = 0,
  TARN_STATUS_END = 1,             /* an iterator has no word left */
  TARN_STATUS_INVALID = 2,         /* a NULL handle or argument, or a call that does not apply */
  TARN_STATUS_CANNOT_OPEN = 3,     /* the file cannot be opened or its header read */
  TARN_STATUS_NOT_DICTIONARY = 4,  /* the header matches no revision */
  TARN_STATUS_NO_READER = 5,       /* a kind nothing reads (revision 3.0, a language without tables) */
  TARN_STATUS_REFUSED = 6,         /* its reader refuses it */
  TARN_STATUS_DAMAGED = 7,         /* a part of it breaks its format's rules */
  TARN_STATUS_UNSPELLED = 8,       /* words its language's tables cannot spell out were left out */
  TARN_STATUS_NOT_CURRENT = 9,     /* only a current revision 5 file is changed */
  TARN_STATUS_BAD_WORD = 10,       /* a word that is not UTF-8, or holds a character no dictionary holds */
  TARN_STATUS_READ_ONLY = 11,      /* a change on a handle opened for reading */
  TARN_STATUS_IN_USE = 12,         /* another program holds the file's lock */
  TARN_STATUS_CHANGED = 13,        /* the file was replaced or changed since it was opened */
  TARN_STATUS_CANNOT_WRITE = 14,   /* the new file cannot be written or put in place; the file unchanged */
  TARN_STATUS_NO_MEMORY = 15,
  TARN_STATUS_INTERNAL = 16        /* an unexpected failure inside the library */
};

/* A status in words ("not a custom dictionary"); never NULL. */
TARN_API const char* tarn_status_text(int status);

typedef struct tarn_dict tarn_dict;
typedef struct tarn_iter tarn_iter;

/* How a file is opened. */
enum tarn_open_mode {
  TARN_OPEN_READ = 0,   /* any revision */
  TARN_OPEN_CHANGE = 1  /* a current revision 5 file, to add and remove words */
};

/* Opens the dictionary `path` (a link is followed). On success `*out` is
 * the handle. On failure `*out` is NULL and, when `reason` is not NULL,
 * the reason (at most `reason_size` bytes with its 0) is put there.
 * TARN_OPEN_CHANGE refuses, with TARN_STATUS_NOT_CURRENT, any file but a
 * revision 5 one in the current encoding of a language with tables. */
TARN_API int tarn_open(const char* path, int mode, tarn_dict** out, char* reason, size_t reason_size);

/* Closes the handle (NULL is ignored); staged changes not committed are
 * dropped. */
TARN_API void tarn_close(tarn_dict* dict);

/* The reason of the last call on `dict` that failed ("" when none). */
TARN_API const char* tarn_reason(const tarn_dict* dict);

/* What a file is. Strings as the convention above. */
typedef struct tarn_info {
  const char* revision;   /* "3.0", "3.1-3.3", "4" or "5" */
  int language;           /* the code in the header */
  int tables;             /* the language whose tables read it; 0 none */
  const char* encoding;   /* language-4 revision 5 files: "earlier", "current" or "unknown"; else "" */
  long long bytes;
  int blocks;             /* 1024-byte blocks */
  long long words;        /* as the structure check counts them; -1 when it cannot */
  int levels;             /* of the tree; -1 when the check cannot tell */
  const char* tarnconv;   /* what tarnconv does with it: "converts", "current" (leaves it),
                             "reports only", "refuses", "cannot read", "cannot open",
                             "not a dictionary" */
  int tarnconv_status;    /* tarnconv's exit status as far as that goes */
} tarn_info;

/* The facts of the file. The word count and levels come from a structure
 * check, made once per handle on the first call. */
TARN_API int tarn_info_get(tarn_dict* dict, tarn_info* out);

/* WordFlags bits, as the files store them with each word. */
#define TARN_FLAG_CASE 0x03     /* 1 small letters, 2 a capital first letter, 3 capitals */
#define TARN_FLAG_PERIOD 0x04   /* ends in a period */
#define TARN_FLAG_ABBREV 0x08   /* letters each followed by a period */
#define TARN_FLAG_LITERAL 0x10  /* taken exactly as spelt */

/* A new iterator over the words of `dict`, in the file's order. */
TARN_API int tarn_iter_open(tarn_dict* dict, tarn_iter** out);
/* The next word: TARN_STATUS_OK with `*word` (UTF-8) and `*flags` (may be
 * NULL), TARN_STATUS_END after the last, or the failure that stopped the
 * walk (tarn_iter_reason says why; the words before it were good). */
TARN_API int tarn_iter_next(tarn_iter* it, const char** word, unsigned* flags);
TARN_API const char* tarn_iter_reason(const tarn_iter* it);
TARN_API void tarn_iter_close(tarn_iter* it);

/* What a lookup found. */
typedef struct tarn_entry {
  int found;           /* an entry that is this word (capitals and periods aside) is there */
  int accepted;        /* and the spelling checker takes the spelling as given: small
                          letters accept a capital first letter and all capitals, a
                          capital first letter all capitals, periods as the flags say */
  const char* stored;  /* found: the entry's word as stored (UTF-8); else "" */
  unsigned flags;      /* found: its flags */
} tarn_entry;

/* Looks up the spelling `word`. TARN_STATUS_OK whether found or not.
 * Current revision 5 files are descended by the word (one block per level
 * of the tree); older files are read up to it. */
TARN_API int tarn_lookup(tarn_dict* dict, const char* word, tarn_entry* out);

/* The words that sound like `word`: those of its bucket and of the buckets
 * just before and after it in key order, ranked by edit distance (a swap
 * of two neighbouring letters is one edit; capitals aside), at most `max`
 * (0: all). `*words` is an array of `*count` UTF-8 words, best first; the
 * entry that accepts the spelling itself is left out. */
TARN_API int tarn_suggest(tarn_dict* dict, const char* word, size_t max, const char* const** words, size_t* count);

/* Stages `word` to be added or removed; nothing is written before
 * tarn_commit. TARN_STATUS_READ_ONLY on a handle opened for reading;
 * TARN_STATUS_BAD_WORD for a word the dictionary's language cannot hold. */
TARN_API int tarn_add(tarn_dict* dict, const char* word);
TARN_API int tarn_remove(tarn_dict* dict, const char* word);
/* Changes staged and not yet committed. */
TARN_API size_t tarn_staged(const tarn_dict* dict);

/* Writes the staged changes: the file's words with the changes applied
 * become a new file that replaces it safely (built beside it, checked,
 * renamed over it), under the file's lock, waited for up to
 * `wait_seconds`. TARN_STATUS_IN_USE when another program holds the lock
 * past the wait; TARN_STATUS_CHANGED when the file was replaced or
 * changed since it was opened (nothing is written; open it again). On
 * success the staged changes are gone and the handle reads the new file.
 * Nothing staged: TARN_STATUS_OK and nothing written. */
TARN_API int tarn_commit(tarn_dict* dict, double wait_seconds);

/* What the structure checker finds. */
typedef struct tarn_check_report {
  int checked;     /* 0: no checker applies (rule says why) */
  int sound;       /* every rule holds */
  long long words;
  int blocks;
  int levels;
  int block;       /* where the first broken rule was found; -1 nowhere in particular */
  const char* rule;
} tarn_check_report;

/* The structure check of the file's revision; `strict` adds, for revision
 * 5, the rules of the files this library writes. */
TARN_API int tarn_check(tarn_dict* dict, int strict, tarn_check_report* out);

/* Called for each word a conversion leaves out, with the word (UTF-8) and
 * why, in the words tarn writes beside it ("empty", "holds the byte 8",
 * "32 characters or more", "revision 5 cannot store it", "merged with an
 * earlier word"). Returning non-zero stops nothing; the value is ignored. */
typedef int (*tarn_left_out_fn)(void* context, const char* word, const char* why);

/* What a conversion did. */
typedef struct tarn_convert_report {
  int status;            /* tarnconv's exit status (0 converted or already current) */
  int converted;         /* the file was replaced by a revision 5 one */
  long long words_read;
  long long words_written;
  long long left_out;
} tarn_convert_report;

/* Converts the file `path` in place as tarnconv does, calling `left_out`
 * (may be NULL) for each word left out. `dry_run` writes nothing. The
 * reason of a failure goes to `reason` as with tarn_open. */
TARN_API int tarn_convert(const char* path, int dry_run, tarn_left_out_fn left_out, void* context,
                          tarn_convert_report* out, char* reason, size_t reason_size);

#ifdef __cplusplus
}
#endif

#endif
