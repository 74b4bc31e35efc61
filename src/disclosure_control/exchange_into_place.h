#pragma once
// A complete file put in place of its old one in a way that can be taken back:
// the old file is kept under the file's temporary name until the new one is
// kept for good, so that a later step that fails can put the old one back.

#include <sys/types.h>

#include "common/atomic_file.h"
#include "common/pipeline_error.h"

namespace corvane {

class ExchangedFile {
 public:
  // Puts `file`, closed and still under its temporary name, in place of its
  // final name. The two names are exchanged, so the temporary name then holds
  // the old file, which goes with `file` (its destructor removes the
  // temporary). With no old file the new one is renamed into place. `file`
  // must outlive the result. Errors: Io naming the final path (a folder there
  // is refused, as a rename would refuse it); the final name is then untouched.
  [[nodiscard]] static Result<ExchangedFile> put_in_place(AtomicFile& file);

  // Puts the old file back under the final name, the new one going with
  // `file`, or removes the new one when there was no old one. Errors: Io, as
  // on a file system that cannot exchange two names, where the old file is
  // already gone.
  [[nodiscard]] Status take_back();

 private:
  enum class Placed { kExchanged, kRenamed, kReplaced };
  ExchangedFile(AtomicFile& file, Placed placed, dev_t device, ino_t inode)
      : file_(&file), placed_(placed), device_(device), inode_(inode) {}

  AtomicFile* file_;
  Placed placed_;
  dev_t device_;  // the new file
  ino_t inode_;
};

}  // namespace corvane
