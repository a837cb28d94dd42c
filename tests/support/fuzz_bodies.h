// Bodies of the fuzz targets: each takes arbitrary bytes, drives one part of
// the engine with them and checks what must hold whatever the bytes are.
// The libFuzzer targets under fuzz/ are thin wrappers around these, and the
// ordinary test suite replays kept inputs through the very same functions.
//
// A body returns nullptr when every property held, else a short description
// of the first one broken (a static string). Faults that the sanitizers see
// (a read outside a buffer, a leak, undefined behaviour) end the process as
// they would anywhere else.
//
// Every body starts by returning each module of the engine and the readers
// to its state at process start and by disarming the fault seam, so that no
// input depends on an earlier one. Files live in one private directory per
// process (fuzz_directory), reused from input to input.
//
// How each body reads its input:
//   detect       the bytes are a file; detect_revision must give what the
//                header rules give (modelled here independently).
//   rev3_reader, rev4_reader, rev5_reader
//                the bytes are a file opened through that reader's
//                SourceReader record and iterated to its end; every word, in
//                display form in a buffer of exactly SOURCE_DISPLAY_SIZE
//                bytes, goes through classify_word and stored_word_make in
//                the language the conversion selects (1, 1, 4). A file of B blocks may cost
//                at most FUZZ_READS_PER_BLOCK x B + FUZZ_READS_EXTRA block
//                reads, and no more words than its blocks can hold entries.
//   encode       byte 0 picks a built-in language (index into
//                BUILTIN_LANGUAGES), the rest is words separated by 0 bytes:
//                classify_word, stored_word_make and encode_word on each.
//                classify_word refuses exactly the empty words, those with
//                the byte 8 and those of WORD_LIMIT characters or more; a
//                literal tail spells the word; a StoredWord without its
//                marker codes is the encoding of the word without markers;
//                encode_word also takes the raw bytes (markers taken out).
//   insert       byte 0: bits 0-2 the language (as above), bit 3
//                DICT_APPEND, bits 4-7 a highest block for new nodes (0: no
//                lower limit than the format's). Then records separated by 0
//                bytes, each a control byte and a word: control bit 0 clear,
//                the word goes through classify_word and is inserted with its
//                WordFlags; set, the word is inserted as a classified word
//                with the value control >> 1 (0 included, which must be
//                refused). The file made must pass the structure checker
//                with exactly the words inserted, in order, with their last
//                values.
//   convert      the bytes are a dictionary file, FUZZ_SOURCE_NAME in a
//                directory of its own, converted by driver_main as the
//                command line would. Afterwards the source is byte for byte
//                what it was, or the run returned 0 and the file under the
//                source's name passes the structure checker, keeps its
//                permission bits and holds exactly the words that the
//                source's reader gives, classified and stored in the
//                language the conversion selects. Beyond that, the status
//                and the files left must be the ones the driver documents
//                for what the source is: not a dictionary, not converted,
//                refused by its reader (255, an empty temporary file), not
//                readable to its end, or converted. The driver prints its
//                messages on standard output.
//   word_list    byte 0: bits 0-1 how the list is read (0 UTF-8, 1 the
//                system's bytes, 2 through iconv from the encoding byte 1
//                picks, 3 UTF-8 both directly and through iconv), bits 2-4
//                the list's format (auto, text, aspell, libreoffice,
//                hunspell, modulo 5), bits 5-7 the language (as above). The
//                rest is the word list, read line by line as create reads
//                it, each word judged as create judges it. Line numbers
//                grow, lines are shown as UTF-8, a word judged stored comes
//                back, the system's bytes never make a line of no encoding,
//                and with mode 3 both readings give the same lines.
//   list_aspell, list_hunspell, list_libreoffice, list_enchant, list_text
//                byte 0: bits 0-2 the language (as above), bit 3 whether
//                the encoding is chosen (UTF-8) or left to the list (an
//                aspell header's). The rest is a list of that format, read
//                as create --from FORMAT reads it, with word_list's checks
//                and the format's own: no word of a libreoffice list holds
//                its marks (=, [, ]) or begins with #, none of an enchant
//                list begins with #, none of a hunspell list holds a /.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using FuzzBody = const char* (*)(const uint8_t* data, size_t size);

const char* fuzz_detect(const uint8_t* data, size_t size);
const char* fuzz_rev3_reader(const uint8_t* data, size_t size);
const char* fuzz_rev4_reader(const uint8_t* data, size_t size);
const char* fuzz_rev5_reader(const uint8_t* data, size_t size);
const char* fuzz_encode(const uint8_t* data, size_t size);
const char* fuzz_insert(const uint8_t* data, size_t size);
const char* fuzz_convert(const uint8_t* data, size_t size);
const char* fuzz_word_list(const uint8_t* data, size_t size);
const char* fuzz_list_aspell(const uint8_t* data, size_t size);
const char* fuzz_list_hunspell(const uint8_t* data, size_t size);
const char* fuzz_list_libreoffice(const uint8_t* data, size_t size);
const char* fuzz_list_enchant(const uint8_t* data, size_t size);
const char* fuzz_list_text(const uint8_t* data, size_t size);
// The C interface (support/fuzz_c_api.cpp): the bytes are a file of any
// revision, opened, walked, looked up, suggested from and checked.
const char* fuzz_c_api(const uint8_t* data, size_t size);

// The names of the convert body's source and of its temporary file.
constexpr const char* FUZZ_SOURCE_NAME = "USER.LEX";
constexpr const char* FUZZ_TEMPORARY_NAME = "USER.BAK";

// Block reads a reader may spend on a file of B blocks: at most
// FUZZ_READS_PER_BLOCK x B + FUZZ_READS_EXTRA, whatever its links say.
constexpr long FUZZ_READS_PER_BLOCK = 2;
constexpr long FUZZ_READS_EXTRA = 2;

struct FuzzTarget {
  const char* name;  // the target's name: fuzz/<name>.cpp, fuzz/<name>.dict, fuzz/regressions/<name>/
  FuzzBody body;
};

// Every target, in a fixed order.
extern const FuzzTarget FUZZ_TARGETS[];
extern const size_t FUZZ_TARGET_COUNT;

// The process's private directory for the bodies' files, made on first use
// under $TMPDIR (or /tmp) and removed at normal exit.
const std::string& fuzz_directory();

// Returns every module of the engine and the readers to its state at process
// start and disarms the fault seam.
void fuzz_reset_engine();
