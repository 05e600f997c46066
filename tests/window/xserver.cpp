#include "window/xserver.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "window/screen.h"

#include <X11/Xlib.h>

namespace wintest {
namespace {

// A display number is taken while a server holds its lock file; a lock
// whose server is gone (one killed outright) the next server takes over.
bool taken(int n) {
  std::FILE *f = std::fopen(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), "r");
  if (!f) return false;
  long pid = 0;
  const bool read = std::fscanf(f, "%ld", &pid) == 1;
  std::fclose(f);
  return !read || pid <= 0 || kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

// The range of display numbers the tests may take.
void displayRange(int *first, int *last) {
  *first = 121, *last = 149;
  const char *r = std::getenv("ISOBOX_TEST_DISPLAYS");
  int a = 0, b = 0;
  if (r && std::sscanf(r, "%d-%d", &a, &b) == 2 && a >= 0 && a <= b) *first = a, *last = b;
}

bool answers(const std::string &name) {
  Display *d = XOpenDisplay(name.c_str());
  if (!d) return false;
  XCloseDisplay(d);
  return true;
}

}  // namespace

OwnXServer::OwnXServer(int w, int h) {
  using namespace std::chrono_literals;
  int first, last;
  displayRange(&first, &last);
  for (int n = first; n <= last; n++) {
    if (taken(n)) continue;
    const std::string name = ":" + std::to_string(n);
    // Without -noreset the server starts afresh whenever its last client
    // leaves, and refuses connections meanwhile.
    auto s = std::make_unique<StartedProgram>(
        std::vector<std::string>{"Xvfb", name, "-screen", "0", std::to_string(w) + "x" + std::to_string(h) + "x24",
                                 "-nolisten", "tcp", "-noreset"},
        "/", Env{}, "/dev/null", "/dev/null");
    // Up within a few seconds, or another server had the number first.
    const auto end = std::chrono::steady_clock::now() + 10s;
    bool up = false;
    while (!up && std::chrono::steady_clock::now() < end && !s->ends(0ms)) {
      up = answers(name);
      if (!up) std::this_thread::sleep_for(20ms);
    }
    if (up) {
      server = std::move(s);
      display = name;
      return;
    }
  }
  why = "no free display number from " + std::to_string(first) + " to " + std::to_string(last) +
        " took an Xvfb of " + std::to_string(w) + "x" + std::to_string(h) + " (ISOBOX_TEST_DISPLAYS sets the range)";
}

OwnXServer::~OwnXServer() {
  // Asked to end, the server takes its lock file and socket along; the
  // kill that follows otherwise would leave them behind.
  if (server && server->pid > 0) {
    kill(server->pid, SIGTERM);
    server->ends(std::chrono::seconds(5));
  }
}

UsingDisplay::UsingDisplay(const std::string &name) {
  if (const char *d = std::getenv("DISPLAY")) before = d;
  closeXScreen();
  setenv("DISPLAY", name.c_str(), 1);
}

UsingDisplay::~UsingDisplay() {
  // Closed while the server still runs: Xlib ends the process when a
  // connection it closes has lost its server.
  closeXScreen();
  if (before) setenv("DISPLAY", before->c_str(), 1);
  else unsetenv("DISPLAY");
}

}  // namespace wintest
