// The facade's targets over driver/target_file.

#include "library/target.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "driver/target_file.h"

namespace tarn {

Target::Target() : file_(new TargetFile()) {}

Target::~Target() { close(); }

bool same_file_state(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

Status Target::open(const std::string& path, const TargetOptions& options, std::unique_ptr<Target>* out) {
  out->reset();
  std::unique_ptr<Target> t(new (std::nothrow) Target());
  if (t == nullptr) return Status{Code::no_memory, "out of memory"};
  ::TargetOptions o;
  o.follow_link = options.follow_link;
  o.lock = options.lock;
  o.wait_seconds = options.wait_seconds;
  o.may_be_absent = options.may_be_absent;
  o.as_owner = options.as_owner;
  o.regular_only = options.regular_only;
  TargetFile* f = t->file_.get();
  const int opened = target_open(path, o, f);
  switch (opened) {
    case TARGET_OK:
      break;
    case TARGET_ABSENT:
      if (options.may_be_absent) break;
      return Status{Code::absent, std::strerror(ENOENT), ENOENT};
    case TARGET_CANT_OPEN: {
      const int error = f->error != 0 ? f->error : EIO;
      return Status{Code::cannot_open, std::strerror(error), error};
    }
    case TARGET_NOT_REGULAR:
      return Status{Code::not_regular, f->why.empty() ? std::string("not a regular file") : f->why};
    case TARGET_REFUSED:
      return Status{Code::forbidden, f->why.empty() ? std::string("refused") : f->why};
    case TARGET_IN_USE:
      return Status{Code::in_use, "in use by another program"};
    default:
      return Status{Code::cannot_open, "it cannot be opened"};
  }
  *out = std::move(t);
  return Status{};
}

bool Target::exists() const { return file_->fd >= 0; }
int Target::fd() const { return file_->fd; }
const struct stat& Target::file_status() const { return file_->st; }
int Target::directory() const { return file_->place.directory; }
const std::string& Target::name() const { return file_->place.name; }
const std::string& Target::shown_dir() const { return file_->place.shown_dir; }
bool Target::still_named() const { return target_still_named(*file_); }
void Target::close() { target_close(file_.get()); }

}  // namespace tarn
