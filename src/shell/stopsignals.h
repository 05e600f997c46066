// SIGINT and SIGTERM, the requests to stop, end the game by the signal as
// they end any program, but never from inside the library.
//
// The library installs emergency handlers for them when it starts. The
// handler shuts the library down from within the signal, which is not safe
// while the interrupted thread is inside the library, and calls abort()
// instead whenever the library's display lock is held: while the window is
// made, for every picture sent to the screen, on each pass of the
// library's input thread. A SIGTERM at such a moment ended the game with
// SIGABRT and a core; one at start-up once ended it with SIGSEGV.
//
// So the game keeps both for itself. A request is noted; the main thread
// acts on it the next time it waits for the player (and between the steps
// of the start-up), where it is inside nothing: the library is shut down
// there (a full screen's mode switched back) and the signal ends the
// process. A progress file being saved is whole by then. Where the main
// thread cannot get to a wait (a message box up, a file that blocks its
// reader), the signal ends the process two seconds after it came; a second
// request ends it at once.
#ifndef ISOBOX_SHELL_STOPSIGNALS_H
#define ISOBOX_SHELL_STOPSIGNALS_H

// SIGINT and SIGTERM.
extern const int stopSignals[2];

// Catches `sig` with `handler` (a function of C linkage, or SIG_DFL) and
// sigaction's `flags`, nothing else held while it runs.
void setSignalHandler(int sig, void (*handler)(int), int flags);

// allegro_init(), with its result, and the stop signals taken from the
// library: held while it starts, so that none comes to its handlers, then
// given to the game's own. A signal that the process was started to ignore
// (nohup) stays ignored.
int initLibraryKeepingStopSignals();

// At a moment when the main thread is inside neither the library nor a
// save: if a stop was asked for, shuts the library down and ends the
// process by the signal; otherwise returns at once.
void stopHereIfAsked();

#endif
