// How the game writes a file of its own (the progress, the settings):
// whole, into a new file beside the old one that is renamed over it only
// once it is on the disk, so that a crash or a full disk leaves the old
// file as it was.
#ifndef ISOBOX_LEVELIO_WRITEFILE_H
#define ISOBOX_LEVELIO_WRITEFILE_H

#include <string>

// The directory part of a path: "." for a bare name, "/" for the root's.
std::string directoryOf(const std::string &path);

// mkdir -p: every directory on the way that is missing. 0, or the errno of
// the step that failed.
int makeDirectories(const std::string &dir);

// `text` as the whole of the file at `path`, whose directory exists. 0, or
// the errno that stopped it (then no new file is left behind).
int replaceFile(const std::string &path, const std::string &text);

#endif
