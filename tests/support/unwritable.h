// A directory in which nothing can be made, renamed or removed while the
// object lives: without write permission for a user, and, for root (whom
// permissions do not stop), marked immutable as well. The tests of a
// failed save put the file to be saved in one.
#ifndef ISOBOX_TESTS_UNWRITABLE_H
#define ISOBOX_TESTS_UNWRITABLE_H

#include <string>

namespace lvbytes {

class UnwritableDirectory {
 public:
  explicit UnwritableDirectory(const std::string &dir);
  // Writable again, as it was.
  ~UnwritableDirectory();
  UnwritableDirectory(const UnwritableDirectory &) = delete;
  UnwritableDirectory &operator=(const UnwritableDirectory &) = delete;
  // False, with the reason, when the directory could not be made so (root
  // on a file system without the immutable flag).
  bool ok() const { return why_.empty(); }
  const std::string &why() const { return why_; }

 private:
  std::string dir_, why_;
  bool immutable_ = false;
};

}  // namespace lvbytes

#endif
