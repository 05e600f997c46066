// X servers of other sizes than the suite's, for the tests that need one:
// an Xvfb of its own on a free display number, gone with the object.
#ifndef ISOBOX_TESTS_WINDOW_XSERVER_H
#define ISOBOX_TESTS_WINDOW_XSERVER_H

#include <memory>
#include <optional>
#include <string>

#include "window/processes.h"

namespace wintest {

// Xvfb with one w x h screen at 24 bits. Its display number is the first
// free one of the range in ISOBOX_TEST_DISPLAYS ("first-last", by default
// 121-149, above the ones scripts/test.sh picks for the suite): free when
// no running server holds its lock file; one that another server takes
// first is passed over. The server is asked to end with the object.
class OwnXServer {
 public:
  OwnXServer(int w, int h);
  ~OwnXServer();
  OwnXServer(const OwnXServer &) = delete;
  OwnXServer &operator=(const OwnXServer &) = delete;
  bool ok() const { return server != nullptr; }
  // ":N", or empty when no server could be started.
  const std::string &name() const { return display; }
  // Why there is none.
  const std::string &failure() const { return why; }

 private:
  std::unique_ptr<StartedProgram> server;
  std::string display, why;
};

// DISPLAY names `name` while the object lives, for this process and every
// program it starts (xdotool, the game); xscreen() follows it. End it
// before the server it names.
class UsingDisplay {
 public:
  explicit UsingDisplay(const std::string &name);
  ~UsingDisplay();
  UsingDisplay(const UsingDisplay &) = delete;
  UsingDisplay &operator=(const UsingDisplay &) = delete;

 private:
  std::optional<std::string> before;
};

}  // namespace wintest

#endif
