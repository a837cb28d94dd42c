// The new dictionary's way from its temporary name to its target's.

#include "driver/new_dictionary.h"

#include <cerrno>
#include <sys/stat.h>

#include "dictionary/rev5_check.h"
#include "driver/detect.h"
#include "language/language.h"

SourceAttributes source_attributes(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return SourceAttributes{-1, -1, -1};
  return SourceAttributes{static_cast<int>(st.st_mode & 07777), static_cast<long>(st.st_uid),
                          static_cast<long>(st.st_gid)};
}

namespace {

// Gives `file` the owner `user` and group `group`, or, where the process may
// not give a file away, at least the group when it may. Not being allowed is
// no failure: the file then stays the caller's, as any file it makes.
void take_owner(BlockFile* file, const SourceAttributes& attributes) {
  if (attributes.user < 0) return;
  if (block_file_set_owner(file, attributes.user, attributes.group) == 0) return;
  block_file_set_owner(file, -1, attributes.group);
}

// Gives the file `path` its owner and mode bits (mode -1: leave them) and
// forces it to stable storage. False when anything but the owner failed.
bool settle(const std::string& path, const SourceAttributes& attributes) {
  BlockFile* file = block_file_open(path.c_str(), OPEN_UPDATE);
  if (file == nullptr) return false;
  // The owner first: giving a file away clears its setuid and setgid bits.
  take_owner(file, attributes);
  bool ok = attributes.mode < 0 || block_file_set_mode(file, attributes.mode) == 0;
  ok = block_file_sync(file) == 0 && ok;
  ok = block_file_close(file) == 0 && ok;
  return ok;
}

// The mode a program gives a file it makes: 0666 less the umask.
int new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<int>(0666 & ~mask);
}

int fail(NewDictionary* nd, int status) {
  new_dictionary_abandon(nd);
  return status;
}

int replace_target(NewDictionary* nd) {
  // A file without write permission cannot be deleted and so cannot be
  // replaced where these dictionaries come from; it is not replaced here
  // either, even where the directory would allow it (as for root). The new
  // dictionary then stays beside it, with the target's owner and bits, made
  // as durable as one that replaces its target.
  const bool read_only = nd->attributes.mode >= 0 && (nd->attributes.mode & 0222) == 0;
  if (!settle(nd->temporary, nd->attributes)) return fail(nd, NEW_DICT_CANT_REPLACE);
  if (read_only) {
    file_sync_directory(nd->temporary.c_str());
    return NEW_DICT_READ_ONLY;
  }
  if (file_rename(nd->temporary.c_str(), nd->target.c_str()) != 0) return fail(nd, NEW_DICT_CANT_REPLACE);
  file_sync_directory(nd->target.c_str());
  return NEW_DICT_DONE;
}

int create_target(NewDictionary* nd) {
  if (!settle(nd->temporary, SourceAttributes{new_file_mode(), -1, -1})) return fail(nd, NEW_DICT_CANT_REPLACE);
  if (file_rename_new(nd->temporary.c_str(), nd->target.c_str()) != 0) {
    return fail(nd, errno == EEXIST ? NEW_DICT_TARGET_EXISTS : NEW_DICT_CANT_REPLACE);
  }
  file_sync_directory(nd->target.c_str());
  return NEW_DICT_DONE;
}

}  // namespace

int new_dictionary_begin(NewDictionary* nd, const std::string& target, const std::string& temporary,
                         NewTarget kind, int16_t language, uint16_t dict_flags) {
  *nd = NewDictionary{target, temporary, kind, SourceAttributes{-1, -1, -1}, language, nullptr};
  if (kind != NewTarget::create) {
    nd->attributes = source_attributes(target);
    if (kind == NewTarget::create_or_replace) {
      nd->kind = nd->attributes.mode < 0 ? NewTarget::create : NewTarget::replace;
    }
  }
  if (nd->kind == NewTarget::create) {
    struct stat st;
    if (lstat(target.c_str(), &st) == 0) return NEW_DICT_TARGET_EXISTS;
  }
  if (nd->temporary.empty()) nd->temporary = temporary_name_for(target);
  if (nd->temporary.empty()) return NEW_DICT_NO_NAME;

  if (language_builtin_record(language) == nullptr) return NEW_DICT_CANT_CREATE;
  language_select_for_source(language);
  nd->language = current_language().language;
  // Created exclusively: a file that appeared under the name since it was
  // chosen makes the creation fail rather than be replaced.
  nd->dict = dict_open(nd->temporary.c_str(), static_cast<uint16_t>(DICT_CREATE | DICT_EXCLUSIVE | dict_flags));
  return nd->dict == nullptr ? NEW_DICT_CANT_CREATE : NEW_DICT_DONE;
}

int new_dictionary_finish(NewDictionary* nd, int32_t expected_words) {
  const int closed = dict_close(nd->dict);
  nd->dict = nullptr;
  if (closed != 0 || rev5_check_file(nd->temporary.c_str(), nd->language, REV5_CHECK_WRITTEN, nullptr, nullptr,
                                     nullptr) != expected_words) {
    return fail(nd, NEW_DICT_CANT_WRITE);
  }
  return NEW_DICT_DONE;
}

int new_dictionary_commit(NewDictionary* nd) {
  return nd->kind == NewTarget::replace ? replace_target(nd) : create_target(nd);
}

void new_dictionary_abandon(NewDictionary* nd) {
  new_dictionary_leave(nd);
  file_remove(nd->temporary.c_str());
}

void new_dictionary_leave(NewDictionary* nd) {
  if (nd->dict != nullptr) dict_abandon(nd->dict);
  nd->dict = nullptr;
}
