// How the game writes a file of its own (the progress, the settings, a
// level the editor saves): whole, into a new file beside the old one that
// is renamed over it only once it is on the disk, so that a crash or a full
// disk leaves the old file as it was.
#ifndef ISOBOX_LEVELIO_WRITEFILE_H
#define ISOBOX_LEVELIO_WRITEFILE_H

#include <functional>
#include <string>

// The directory part of a path: "." for a bare name, "/" for the root's.
std::string directoryOf(const std::string &path);

// mkdir -p: every directory on the way that is missing. 0, or the errno of
// the step that failed.
int makeDirectories(const std::string &dir);

// `text` as the whole of the file at `path`, whose directory exists. 0, or
// the errno that stopped it (then no new file is left behind).
int replaceFile(const std::string &path, const std::string &text);

// A file the player keeps (a level made in the editor), written the same
// way by `write`, which fills the scratch file named to it (true when all
// went well). It gets the permissions a new file gets (0666 less the
// umask), or keeps those of the file it replaces; through a symbolic link
// the file the link names is replaced. With `replace` false no file that
// is there already is ever written over: EEXIST. 0, or the errno that
// stopped it (EIO when `write` failed); the old file is then as it was.
int putFile(const std::string &path, bool replace, const std::function<bool(const std::string &scratch)> &write);
// The same with the bytes of the file.
int putFile(const std::string &path, bool replace, const std::string &bytes);

#endif
