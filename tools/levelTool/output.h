// The files the level tool writes. Each is written beside its target and
// renamed into place only once it is complete and on the disk, so that the
// target holds either its old contents or all of the new ones, whatever
// happens meanwhile: a full disk, a write error, or the tool stopped by
// SIGINT or SIGTERM, which also removes the unfinished file.
#ifndef ISOBOX_TOOLS_LEVELTOOL_OUTPUT_H
#define ISOBOX_TOOLS_LEVELTOOL_OUTPUT_H

#include <string>
#include <vector>

#include "levelio/writefile.h"
#include "levelio/xsbimport.h"

namespace levelTool {

// Writes `bytes` as the file `target`. A new file gets the usual
// permissions (0666 less the umask), a replaced one keeps its own; through
// a link the file it names is replaced. A target that is no regular file
// (a terminal, a pipe, /dev/null), or a link to nothing or to a file
// without a name, is written in place, having no old contents to keep.
// False with `why` set to a reason that follows "TARGET: ", such as "is a
// directory" or "cannot be written: No space left on device".
bool writeOutputFile(const std::string &target, const std::string &bytes, std::string *why);

// Whether `output` is one of `inputs`: the same file by device and inode,
// so also through a symbolic or a hard link, which a write would replace
// before anyone could read it again. Says so on standard error ("OUTPUT:
// is the same file as the input INPUT; nothing was written") and returns
// true. An output that does not exist yet is none; neither is a terminal
// or /dev/null named both ways (a character device reads and writes
// apart) nor a directory, refused as one when it is written.
bool outputIsAnInput(const std::string &output, const std::vector<std::string> &inputs);

// directoryOf, the directory a file is in, is the writers' own
// (levelio/writefile.h).
// A file's name without its directory and its extension, as the xsb import
// names a pack after its file (levelio/xsbimport.h).
using ::fileStem;

}  // namespace levelTool

#endif
