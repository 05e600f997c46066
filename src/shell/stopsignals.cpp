#include "shell/stopsignals.h"

#include <allegro.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

const int stopSignals[2] = {SIGINT, SIGTERM};

void setSignalHandler(int sig, void (*handler)(int), int flags) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

namespace {

// The stop asked for, 0 while none is. Written by the handlers, which may
// run on any thread that does not hold the signals (the coach's searches
// among them).
std::atomic<int> asked{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handlers only touch a lock-free atomic");

// How long a request may wait for the main thread's next wait. Longer than
// the pause at start-up, so that a stop during it still finds the library
// to shut down.
const unsigned graceSeconds = 2;

// A save or a read that the signal interrupts goes on rather than fail.
void setHandler(int sig, void (*handler)(int)) { setSignalHandler(sig, handler, SA_RESTART); }

// Ends the process by `sig` as if nobody had caught it. Only calls that are
// safe in a signal handler.
void endBy(int sig) {
  setHandler(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  // Held in this thread (inside its own handler, for one), the signal
  // waits until it is let through.
  raise(sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

extern "C" void graceOver(int) { endBy(asked.load()); }

extern "C" void noteStop(int sig) {
  int none = 0;
  if (!asked.compare_exchange_strong(none, sig)) endBy(sig);
  setHandler(SIGALRM, graceOver);
  alarm(graceSeconds);
}

}  // namespace

int initLibraryKeepingStopSignals() {
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int sig : stopSignals) sigaddset(&stops, sig);
  // Every thread the library starts inherits the mask, so none of them
  // takes a stop either.
  sigprocmask(SIG_BLOCK, &stops, &before);
  struct sigaction was[2];
  for (int i = 0; i < 2; i++) sigaction(stopSignals[i], nullptr, &was[i]);
  const int result = allegro_init();
  for (int i = 0; i < 2; i++) {
    if (was[i].sa_handler == SIG_IGN)
      sigaction(stopSignals[i], &was[i], nullptr);
    else
      setHandler(stopSignals[i], noteStop);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return result;
}

void stopHereIfAsked() {
  const int sig = asked.load();
  if (sig == 0) return;
  allegro_exit();
  endBy(sig);
}
