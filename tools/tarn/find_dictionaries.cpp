// The search for dictionaries below the directories given.

#include "tools/tarn/find_dictionaries.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "dictionary/storage/block_file.h"
#include "tools/tarn/dictionary_file.h"

namespace {

using DirectoryId = std::pair<dev_t, ino_t>;

Detection detect(const std::string& path) {
  Detection d{Revision::unreadable, 0};
  if (BlockFile* file = block_file_open(path.c_str(), OPEN_READ)) {
    d = detect_revision(file);
    block_file_close(file);
  }
  return d;
}

struct Search {
  FoundFiles* out;
  std::set<DirectoryId> entered;
  std::vector<FoundFile> below;  // the files found below the current path argument
};

void search(Search& s, const std::string& dir, const struct stat& st) {
  if (!s.entered.insert({st.st_dev, st.st_ino}).second) return;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    complain(dir, std::string("cannot be searched: ") + std::strerror(errno));
    s.out->unreadable_dirs++;
    return;
  }
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  for (const std::string& name : names) {
    const std::string path = dir.back() == '/' ? dir + name : dir + "/" + name;
    struct stat entry;
    // Links are followed: to a file, which is converted where it lies; to a
    // directory, which is searched unless it was entered already. A link
    // that leads nowhere is nothing to convert.
    if (::stat(path.c_str(), &entry) != 0) {
      s.out->skipped++;
      continue;
    }
    if (S_ISDIR(entry.st_mode)) {
      search(s, path, entry);
    } else if (S_ISREG(entry.st_mode)) {
      const Detection detection = detect(path);
      if (detection.revision == Revision::unidentified) {
        s.out->skipped++;
      } else {
        s.below.push_back(FoundFile{path, detection, static_cast<int64_t>(entry.st_size), true});
      }
    } else {
      s.out->skipped++;
    }
  }
}

}  // namespace

FoundFiles find_dictionaries(const std::vector<std::string>& paths) {
  FoundFiles found;
  Search s{&found, {}, {}};
  for (const std::string& path : paths) {
    struct stat st;
    const bool known = ::stat(path.c_str(), &st) == 0;
    if (known && S_ISDIR(st.st_mode)) {
      s.below.clear();
      search(s, path, st);
      std::sort(s.below.begin(), s.below.end(),
                [](const FoundFile& a, const FoundFile& b) { return a.path < b.path; });
      found.files.insert(found.files.end(), s.below.begin(), s.below.end());
      continue;
    }
    // A named file that does not exist still gets its line: the converter
    // says it cannot open it.
    const bool regular = known && S_ISREG(st.st_mode);
    found.files.push_back(FoundFile{path, regular ? detect(path) : Detection{Revision::unreadable, 0},
                                    regular ? static_cast<int64_t>(st.st_size) : 0, regular || !known});
  }
  return found;
}
