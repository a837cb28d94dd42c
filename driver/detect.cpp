// Header tests and the choice of the temporary name.

#include "driver/detect.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool both_ff(const uint8_t* header, int at) { return header[at] == 0xFF && header[at + 1] == 0xFF; }

// Where candidate names are looked up: a directory descriptor (AT_FDCWD
// for names that carry their own directory) and the file they must never
// lead to.
struct Lookup {
  int directory;
  struct stat source;
  bool has_source;
};

// Whether `name` leads (following links) to the source.
bool leads_to_source(const Lookup& at, const std::string& name) {
  struct stat st;
  if (!at.has_source || fstatat(at.directory, name.c_str(), &st, 0) != 0) return false;
  return st.st_dev == at.source.st_dev && st.st_ino == at.source.st_ino;
}

bool names_source(const Lookup& at, const std::string& candidate, const std::string& source) {
  if (candidate == source) return true;
  // An existing name that leads to the source would be removed and
  // recreated as the new dictionary, taking the source with it.
  if (leads_to_source(at, candidate)) return true;
  // On a file system that ignores case, source and candidate differ only in
  // case exactly when the extension is BAK in another case.
  if (candidate.size() != source.size()) return false;
  for (size_t i = 0; i < candidate.size(); i++) {
    if (std::tolower(static_cast<unsigned char>(candidate[i])) !=
        std::tolower(static_cast<unsigned char>(source[i]))) {
      return false;
    }
  }
  return true;
}

std::string with_extension(const std::string& source, const char* extension) {
  size_t own = source.rfind('/');
  own = (own == std::string::npos) ? 0 : own + 1;
  size_t dot = source.rfind('.');
  if (dot == std::string::npos || dot < own) return source + "." + extension;
  return source.substr(0, dot + 1) + extension;
}

enum class NameState { free, taken, too_long };

NameState name_state(const Lookup& at, const std::string& name) {
  struct stat st;
  if (fstatat(at.directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return NameState::taken;
  if (errno == ENOENT) return NameState::free;
  return errno == ENAMETOOLONG ? NameState::too_long : NameState::taken;
}

// Fresh names are tried up to this number; past it the tool gives up
// rather than search a directory without end.
constexpr int FRESH_NAME_TRIES = 1000;

// The first free name of `prefix` + n + `suffix`, n = 1, 2, ...; empty when
// none is free (or the names are too long).
std::string first_free(const Lookup& at, const std::string& prefix, const std::string& suffix) {
  for (int n = 1; n <= FRESH_NAME_TRIES; n++) {
    std::string name = prefix + std::to_string(n) + suffix;
    NameState state = name_state(at, name);
    if (state == NameState::free) return name;
    if (state == NameState::too_long) break;
  }
  return std::string();
}

// The choice itself, for `source` (a name looked up in `at`).
std::string choose_temporary(const Lookup& at, const std::string& source) {
  std::string name = with_extension(source, "BAK");
  if (names_source(at, name, source)) name = with_extension(source, "$$$");
  if (names_source(at, name, source)) return std::string();

  NameState state = name_state(at, name);
  if (state == NameState::free) return name;
  // Whatever stands under the usual name (a user's backup, the empty file
  // of an earlier refused run) is left as it is.
  std::string fresh;
  if (state == NameState::taken) fresh = first_free(at, name + ".", "");
  if (fresh.empty()) {
    const size_t slash = source.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : source.substr(0, slash + 1);
    fresh = first_free(at, directory + "tarnconv-", ".BAK");
  }
  return fresh;
}

// Reads up to HEADER_SIZE bytes at `offset` into the header buffer; false
// when fewer arrive than the file of `length` bytes holds there.
bool read_header(BlockFile* file, int32_t length, int32_t offset, uint8_t* header) {
  size_t expected = length > offset ? std::min<size_t>(HEADER_SIZE, static_cast<size_t>(length - offset)) : 0;
  if (expected == 0) return true;
  if (block_file_seek(offset, file) != 0) return false;
  return block_file_read(header, HEADER_SIZE, file) == expected;
}

}  // namespace

Detection detect_revision(BlockFile* file) {
  uint8_t header[HEADER_SIZE] = {};
  const int32_t length = block_file_length(file);
  if (length < 0 || !read_header(file, length, 0, header)) return Detection{Revision::unreadable, 0};
  if (length < 4) return Detection{Revision::unidentified, 0};

  if (both_ff(header, 2)) {
    if (!read_header(file, length, REV3_SECOND_HEADER, header)) return Detection{Revision::unreadable, 0};
    bool rev30 = both_ff(header, 2) || both_ff(header, 4);
    return Detection{rev30 ? Revision::rev3_0 : Revision::rev3_1, 1};
  }
  if (header[0] >= 1 && header[0] <= 3) return Detection{Revision::rev4, header[0]};
  if (header[0] == 5) return Detection{Revision::rev5, header[1]};
  return Detection{Revision::unidentified, 0};
}

std::string temporary_name_for(const std::string& source) {
  Lookup at{AT_FDCWD, {}, false};
  at.has_source = stat(source.c_str(), &at.source) == 0;
  return choose_temporary(at, source);
}

std::string temporary_name_in(const FilePlace& place, const struct stat* source) {
  Lookup at{place.directory, {}, source != nullptr};
  if (source != nullptr) at.source = *source;
  return choose_temporary(at, place.name);
}
