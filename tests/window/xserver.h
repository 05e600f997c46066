// The X servers of the window tests: every test process has one of its
// own, so that tests run side by side without sharing a pointer, a
// keyboard focus or a screen, and a test that needs another size starts
// one more. Each is an Xvfb on a display number that the server itself
// picks free (-displayfd), gone with the object.
#ifndef ISOBOX_TESTS_WINDOW_XSERVER_H
#define ISOBOX_TESTS_WINDOW_XSERVER_H

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "window/processes.h"

namespace wintest {

// Xvfb with one w x h screen at 24 bits, up and answering once the object
// is made (or failed, which failure() tells). The server takes the first
// display number that no other server holds, by its lock file, so that
// two servers started at once never take the same one; it tells us the
// number once it accepts connections. It is asked to end with the object.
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

// The test process's own server, 1024 x 768 like a small desktop, started
// before the first test (a listing of the tests starts none) and named by
// DISPLAY from then on; it ends when the process does. The window tests'
// main installs it.
class OwnDisplayEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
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
