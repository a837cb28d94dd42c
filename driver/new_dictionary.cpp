// The new dictionary's way from its temporary name to its target's, every
// step through the descriptors of the target's directory and of the file.

#include "driver/new_dictionary.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dictionary/rev5_check.h"
#include "driver/detect.h"
#include "driver/temporary_file.h"
#include "language/language.h"

SourceAttributes source_attributes(const struct stat& st) {
  return SourceAttributes{static_cast<int>(st.st_mode & 07777), static_cast<long>(st.st_uid),
                          static_cast<long>(st.st_gid)};
}

namespace {

// Gives `file` the owner `user` and group `group`, or, where the process may
// not give a file away, at least the group when it may.
void take_owner(BlockFile* file, const SourceAttributes& attributes) {
  if (attributes.user < 0) return;
  if (block_file_set_owner(file, attributes.user, attributes.group) == 0) return;
  block_file_set_owner(file, -1, attributes.group);
}

// Whether the open file has exactly the owner, group and bits asked.
bool has_attributes(BlockFile* file, const SourceAttributes& attributes) {
  struct stat st;
  if (fstat(block_file_descriptor(file), &st) != 0) return false;
  if (attributes.mode >= 0 && static_cast<int>(st.st_mode & 07777) != attributes.mode) return false;
  if (attributes.user >= 0 && static_cast<long>(st.st_uid) != attributes.user) return false;
  return attributes.group < 0 || static_cast<long>(st.st_gid) == attributes.group;
}

// Gives the new file its owner and mode bits (mode -1: leave them) and
// forces it to stable storage. False when anything but the owner failed,
// or, for a process working with a user's rights on behalf of root, when
// the owner, group and bits promised could not all be kept.
bool settle(NewDictionary* nd, const SourceAttributes& attributes) {
  // The owner first: giving a file away clears its setuid and setgid bits.
  take_owner(nd->file, attributes);
  bool ok = attributes.mode < 0 || block_file_set_mode(nd->file, attributes.mode) == 0;
  if (ok && target_rights_taken() && !has_attributes(nd->file, attributes)) ok = false;
  return block_file_sync(nd->file) == 0 && ok;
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

// Tries of fresh hidden names before giving up.
constexpr int HIDDEN_TRIES = 16;

// Creates the temporary file; true with nd->file open.
bool create_temporary(NewDictionary* nd, TemporaryNaming naming, const std::string& temporary) {
  const FilePlace& place = nd->target->place;
  if (naming == TemporaryNaming::anonymous) {
    const int fd = memfd_create("tarn-new-dictionary", MFD_CLOEXEC);
    if (fd < 0) return false;
    nd->file = block_file_from_descriptor(fd, OPEN_UPDATE);
    close(fd);
    return nd->file != nullptr;
  }
  const int tries = (naming == TemporaryNaming::hidden && temporary.empty()) ? HIDDEN_TRIES : 1;
  for (int i = 0; i < tries && nd->file == nullptr; i++) {
    if (!temporary.empty()) {
      nd->temporary = temporary;
    } else if (naming == TemporaryNaming::hidden) {
      nd->temporary = temporary_hidden_name(place.name);
    }
    nd->file = block_file_open_at(place.directory, nd->temporary.c_str(), OPEN_CREATE_NEW);
    if (nd->file == nullptr && errno != EEXIST) break;
  }
  return nd->file != nullptr;
}

int replace_target(NewDictionary* nd) {
  // A file without write permission cannot be deleted and so cannot be
  // replaced where these dictionaries come from; it is not replaced here
  // either, even where the directory would allow it (as for root). The new
  // dictionary then stays beside it, with the target's owner and bits, made
  // as durable as one that replaces its target.
  const bool read_only = nd->attributes.mode >= 0 && (nd->attributes.mode & 0222) == 0;
  if (!settle(nd, nd->attributes)) return fail(nd, NEW_DICT_CANT_REPLACE);
  const FilePlace& place = nd->target->place;
  if (read_only) {
    file_sync_directory_fd(place.directory);
    return NEW_DICT_READ_ONLY;
  }
  // The lock keeps every writer that takes it away; one that does not may
  // still have put another file under the name, which is then not replaced.
  if (!target_still_named(*nd->target)) return fail(nd, NEW_DICT_CANT_REPLACE);
  if (file_rename_at(place.directory, nd->temporary.c_str(), place.name.c_str()) != 0) {
    return fail(nd, NEW_DICT_CANT_REPLACE);
  }
  temporary_file_forget();
  file_sync_directory_fd(place.directory);
  new_dictionary_keep(nd);
  return NEW_DICT_DONE;
}

int create_target(NewDictionary* nd) {
  if (!settle(nd, SourceAttributes{new_file_mode(), -1, -1})) return fail(nd, NEW_DICT_CANT_REPLACE);
  const FilePlace& place = nd->target->place;
  if (file_rename_new_at(place.directory, nd->temporary.c_str(), place.name.c_str()) != 0) {
    return fail(nd, errno == EEXIST ? NEW_DICT_TARGET_EXISTS : NEW_DICT_CANT_REPLACE);
  }
  temporary_file_forget();
  file_sync_directory_fd(place.directory);
  new_dictionary_keep(nd);
  return NEW_DICT_DONE;
}

}  // namespace

int new_dictionary_begin(NewDictionary* nd, TargetFile* target, NewTarget kind, TemporaryNaming naming,
                         const std::string& temporary, int16_t language, uint16_t dict_flags) {
  *nd = NewDictionary{target, std::string(), std::string(), kind, SourceAttributes{-1, -1, -1}, language,
                      nullptr, nullptr, 0, 0};
  if (kind == NewTarget::create_or_replace) nd->kind = target->fd >= 0 ? NewTarget::replace : NewTarget::create;
  if (target->place.directory < 0) return NEW_DICT_CANT_CREATE;
  if (nd->kind == NewTarget::create && (target->fd >= 0 || !target_still_named(*target))) {
    return NEW_DICT_TARGET_EXISTS;
  }
  if (nd->kind == NewTarget::replace) {
    if (target->fd < 0) return NEW_DICT_CANT_CREATE;
    nd->attributes = source_attributes(target->st);
  }
  if (naming == TemporaryNaming::converter && temporary.empty()) {
    nd->temporary = temporary_name_in(target->place, target->fd >= 0 ? &target->st : nullptr);
    if (nd->temporary.empty()) return NEW_DICT_NO_NAME;
  }

  const Language* tables = language_builtin(language);
  if (tables == nullptr) return NEW_DICT_CANT_CREATE;
  nd->language = tables->record.language;
  // A signal between the creation and the note of the file would leave it
  // behind: the signals that remove it wait until it is noted.
  SignalHold hold;
  // Created exclusively: a file that appeared under the name since it was
  // chosen makes the creation fail rather than be replaced.
  const bool created = create_temporary(nd, naming, temporary);
  struct stat st;
  if (created && fstat(block_file_descriptor(nd->file), &st) == 0) {
    nd->device = static_cast<uint64_t>(st.st_dev);
    nd->inode = static_cast<uint64_t>(st.st_ino);
    if (!nd->temporary.empty()) {
      nd->temporary_shown = target->place.shown_dir + nd->temporary;
      temporary_file_note(target->place.directory, nd->temporary, nd->device, nd->inode);
    }
  } else if (created) {
    new_dictionary_abandon(nd);
  }
  if (nd->file == nullptr) {
    nd->temporary.clear();
    return NEW_DICT_CANT_CREATE;
  }
  nd->dict = dict_open_descriptor(block_file_descriptor(nd->file), static_cast<uint16_t>(DICT_CREATE | dict_flags), *tables);
  if (nd->dict == nullptr) return fail(nd, NEW_DICT_CANT_CREATE);
  return NEW_DICT_DONE;
}

int new_dictionary_finish_counted(NewDictionary* nd, int32_t* words_found) {
  const int closed = dict_close(nd->dict);
  nd->dict = nullptr;
  *words_found = closed != 0 ? -1
                             : rev5_check_descriptor(block_file_descriptor(nd->file), nd->language, REV5_CHECK_WRITTEN,
                                                     nullptr, nullptr, nullptr);
  return *words_found < 0 ? fail(nd, NEW_DICT_CANT_WRITE) : NEW_DICT_DONE;
}

int new_dictionary_finish(NewDictionary* nd, int32_t expected_words) {
  int32_t found = -1;
  const int finished = new_dictionary_finish_counted(nd, &found);
  if (finished != NEW_DICT_DONE || found == expected_words) return finished;
  return fail(nd, NEW_DICT_CANT_WRITE);
}

int new_dictionary_commit(NewDictionary* nd) {
  if (nd->temporary.empty()) return fail(nd, NEW_DICT_CANT_REPLACE);
  return nd->kind == NewTarget::replace ? replace_target(nd) : create_target(nd);
}

void new_dictionary_abandon(NewDictionary* nd) {
  if (nd->dict != nullptr) dict_abandon(nd->dict);
  nd->dict = nullptr;
  if (nd->file != nullptr && !nd->temporary.empty()) {
    file_remove_at(nd->target->place.directory, nd->temporary.c_str(), nd->device, nd->inode);
  }
  new_dictionary_keep(nd);
}

void new_dictionary_keep(NewDictionary* nd) {
  if (nd->dict != nullptr) dict_abandon(nd->dict);
  nd->dict = nullptr;
  temporary_file_forget();
  if (nd->file != nullptr) block_file_close(nd->file);
  nd->file = nullptr;
}
