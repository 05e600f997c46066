#include "window/xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "window/screen.h"

namespace wintest {

OwnXServer::OwnXServer(int w, int h) {
  using Clock = std::chrono::steady_clock;
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  static int serial = 0;
  const std::string errPath = "/tmp/isobox-xvfb-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".err";
  int told[2];
  if (pipe2(told, O_CLOEXEC) != 0) {
    why = std::string("no pipe for the server's display number: ") + std::strerror(errno);
    return;
  }
  // Without -noreset the server starts afresh whenever its last client
  // leaves, and refuses connections meanwhile.
  auto s = std::make_unique<StartedProgram>(
      std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(told[1]), "-screen", "0", size + "x24",
                               "-nolisten", "tcp", "-noreset"},
      "/", Env{}, "/dev/null", errPath, told[1]);
  close(told[1]);
  // The number, then a newline, once the server listens.
  std::string number;
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (number.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd p = {told[0], POLLIN, 0};
    const int n = poll(&p, 1, int(std::max<long long>(0, left)));
    if (n < 0 && errno == EINTR) continue;
    char buf[32];
    const ssize_t got = n > 0 ? read(told[0], buf, sizeof buf) : 0;
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    number.append(buf, size_t(got));
  }
  close(told[0]);
  const std::string errors = s->err();
  std::remove(errPath.c_str());
  if (number.find('\n') == std::string::npos || number.find_first_not_of("0123456789\n") != std::string::npos) {
    why = "Xvfb with a screen of " + size + " never told its display number" +
          (s->ends(std::chrono::milliseconds(0)) ? " (it ended with status " + std::to_string(s->exitStatus()) + ")"
                                                  : "") +
          (errors.empty() ? "" : ": " + errors);
    return;
  }
  server = std::move(s);
  display = ":" + number.substr(0, number.find('\n'));
}

OwnXServer::~OwnXServer() {
  // Asked to end, the server takes its lock file and socket along; the
  // kill that follows otherwise would leave them behind.
  if (server && server->pid > 0) {
    kill(server->pid, SIGTERM);
    server->ends(std::chrono::seconds(5));
  }
}

namespace {

OwnXServer *processServer = nullptr;

// After every other handler that closes a connection to it (the library's
// own, registered later, runs first), the server goes: a connection that
// loses its server ends the process with an error of Xlib's.
void endProcessServer() {
  closeXScreen();
  delete processServer;
  processServer = nullptr;
}

}  // namespace

void OwnDisplayEnvironment::SetUp() {
  if (processServer) return;
  processServer = new OwnXServer(1024, 768);
  if (!processServer->ok()) {
    const std::string why = processServer->failure();
    delete processServer;
    processServer = nullptr;
    FAIL() << "no X server for the window tests: " << why;
  }
  setenv("DISPLAY", processServer->name().c_str(), 1);
  std::atexit(endProcessServer);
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
