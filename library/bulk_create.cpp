// The bulk load into the safe replacement's temporary file.

#include "library/bulk_create.h"

#include <cerrno>
#include <memory>

#include "dictionary/insert.h"
#include "language/language.h"

namespace tarn {

int create_from_sorted(TargetFile* target, NewTarget kind, int16_t language, const BulkFeed& feed, int32_t* words) {
  if (words != nullptr) *words = 0;
  const Language* tables = language_builtin(language);
  if (tables == nullptr) return NEW_DICT_CANT_CREATE;
  NewDictionary nd;
  const int begun = new_dictionary_begin(&nd, target, kind, TemporaryNaming::hidden, std::string(), language, 0);
  if (begun != NEW_DICT_DONE) return begun;
  // The record's engine handle has written nothing yet; the loader writes
  // the file instead.
  dict_abandon(nd.dict);
  nd.dict = nullptr;
  std::unique_ptr<BulkLoad> loader(new (std::nothrow) BulkLoad);
  if (loader == nullptr) {
    new_dictionary_abandon(&nd);
    return NEW_DICT_CANT_WRITE;
  }
  // A test may lower the highest block a writer numbers, for insertion and
  // this load alike.
  loader->limit_blocks(dict_insert_block_limit());
  int loaded = loader->begin(nd.file, *tables);
  if (loaded == BULK_LOAD_OK) loaded = feed(loader.get());
  if (loaded == BULK_LOAD_OK) loaded = loader->finish();
  if (loaded != BULK_LOAD_OK) {
    const int error = errno;
    new_dictionary_abandon(&nd);
    errno = error;
    switch (loaded) {
      case BULK_LOAD_BLOCK_LIMIT:
      case BULK_LOAD_LEVEL_LIMIT:
        return WRITE_TOO_MANY;
      case BULK_LOAD_WORD:
      case BULK_LOAD_ORDER:
        return WRITE_BAD_WORDS;
      default:
        return NEW_DICT_CANT_WRITE;
    }
  }
  const int finished = new_dictionary_finish(&nd, loader->words());
  if (finished != NEW_DICT_DONE) return finished;
  const int committed = new_dictionary_commit(&nd);
  // A command asked to change a file either changes it or leaves nothing.
  if (committed == NEW_DICT_READ_ONLY) new_dictionary_abandon(&nd);
  if (committed == NEW_DICT_DONE && words != nullptr) *words = loader->words();
  return committed;
}

}  // namespace tarn
