// Left-out words, one file per dictionary, never over another file.

#include "tools/tarn/left_out_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "tools/lib/files.h"

namespace {

std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  return parts;
}

bool make_directories(const std::string& path, std::string* error) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string dir = path.substr(0, slash);
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
      *error = dir + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace

const char* left_out_reason_text(LeftOutReason reason) {
  switch (reason) {
    case LeftOutReason::empty:
      return "empty";
    case LeftOutReason::holds_mark:
      return "holds the byte 8";
    case LeftOutReason::too_long:
      return "32 characters or more";
    case LeftOutReason::unstorable:
      return "revision 5 cannot store it";
    case LeftOutReason::merged:
      return "merged with an earlier word";
  }
  return "?";
}

std::string left_out_name(const std::string& dir, const std::string& cwd, const std::string& dictionary) {
  const std::string absolute = !dictionary.empty() && dictionary[0] == '/' ? dictionary : cwd + "/" + dictionary;
  std::string name = dir;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  for (const std::string& part : components(absolute)) name += "/" + part;
  return name + ".left-out.txt";
}

bool left_out_open(LeftOutFile* file, const std::string& name, std::string* error) {
  if (!make_directories(name, error)) return false;
  const std::string stem = name.substr(0, name.size() - 4);  // without ".txt"
  for (int n = 0;; n++) {
    const std::string path = n == 0 ? name : stem + "." + std::to_string(n) + ".txt";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      file->fd = fd;
      file->path = path;
      return true;
    }
    if (errno != EEXIST) {
      *error = path + ": " + std::strerror(errno);
      return false;
    }
  }
}

bool left_out_write(LeftOutFile* file, const std::string& word, LeftOutReason reason, std::string* error) {
  if (write_fully(file->fd, word + "\t" + left_out_reason_text(reason) + "\n")) return true;
  *error = file->path + ": " + std::strerror(errno);
  return false;
}

void left_out_close(LeftOutFile* file, bool remove) {
  if (file->fd >= 0) ::close(file->fd);
  if (remove && !file->path.empty()) ::unlink(file->path.c_str());
  file->fd = -1;
}
