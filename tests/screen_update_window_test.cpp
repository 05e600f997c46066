// Game::update_screen against the library's own threads under X. With the
// pointer up, the library redraws it from its timer thread: that thread
// holds the timer lock and then takes the screen's lock. The copy to the
// screen must therefore never touch the timer (hiding or showing the
// pointer does) while it holds the screen, or the two threads wait on each
// other for good, and with them the thread that reads X input: the game
// then stops seeing the pointer and the keys.
//
// The test sets that meeting up on purpose: a timer callback of its own
// takes the screen, exactly as the pointer redraw does, at the moment the
// copy holds it. The game runs in a child process, so that a lock-up is
// seen from outside and killed.
#include <allegro.h>
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "play/game.h"
#include "shell/display.h"
#include "shell/prepare.h"

namespace {

using namespace std::chrono_literals;

pthread_t mainThread;
GFX_VTABLE screenVtable;
void (*libraryAcquire)(BITMAP *) = nullptr;

std::atomic<bool> holdForProbe{false};  // the next acquire of the screen waits for the probe
std::atomic<bool> probeArmed{false};
std::atomic<bool> probeEntered{false};
std::atomic<int> meetings{0};

// A timer callback that does what the pointer redraw does: it takes the
// screen while the timer lock is held.
void probe() {
  if (!probeArmed.exchange(false)) return;
  probeEntered = true;
  acquire_bitmap(screen);
  release_bitmap(screen);
}

// The screen's acquire as the library does it; on the main thread, once
// armed, it then waits until the probe is on its way to the same lock.
void acquireAndMeetTheProbe(BITMAP *bmp) {
  libraryAcquire(bmp);
  if (!pthread_equal(pthread_self(), mainThread) || !holdForProbe.exchange(false)) return;
  probeEntered = false;
  probeArmed = true;
  const auto end = std::chrono::steady_clock::now() + 1s;
  while (!probeEntered && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  if (!probeEntered) return;
  std::this_thread::sleep_for(30ms);  // the probe is now waiting for the screen
  meetings++;
}

// Child exit codes.
enum : int { kClean = 0, kNoWindow = 3, kNoMeeting = 4, kWrongPicture = 5 };

// The copies in a window `scale` times the picture's size, the picture
// enlarged into it.
int runGameCopies(int copies, int scale) {
  if (allegro_init() != 0) return kNoWindow;
  set_color_depth(32);
  if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, gameWidth * scale, gameHeight * scale, 0, 0) != 0) return kNoWindow;
  showAt(Placement{scale, 0, 0});
  install_timer();
  install_mouse();
  sparescreen = create_bitmap(gameWidth, gameHeight);
  if (!sparescreen) return kNoWindow;
  const int colour = makecol(40, 120, 200);
  clear_to_color(sparescreen, colour);

  mainThread = pthread_self();
  screenVtable = *screen->vtable;
  libraryAcquire = screenVtable.acquire;
  if (!libraryAcquire) return kNoWindow;
  screenVtable.acquire = acquireAndMeetTheProbe;
  screen->vtable = &screenVtable;
  install_int(probe, 1);
  show_mouse(screen);

  Game game;
  for (int i = 0; i < copies; i++) {
    holdForProbe = true;
    game.update_screen();
  }
  remove_int(probe);
  show_mouse(nullptr);
  if (meetings != copies) return kNoMeeting;
  // The copy still does its work: away from the pointer the screen shows
  // what sparescreen holds.
  if (getpixel(screen, 5, 5) != colour || getpixel(screen, SCREEN_W - 10, SCREEN_H - 10) != colour)
    return kWrongPicture;
  return kClean;
}

class ScreenUpdate : public ::testing::TestWithParam<int> {};

TEST_P(ScreenUpdate, ThePointerRedrawMeetingTheCopyDoesNotLockTheGameUp) {
  const int copies = 5;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(runGameCopies(copies, GetParam()));

  int status = 0;
  bool ended = false;
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(child, &status, WNOHANG) == child) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(ended) << "update_screen locked up against the library's pointer redraw";
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  switch (WEXITSTATUS(status)) {
    case kClean: break;
    case kNoWindow: FAIL() << "could not open the window with timer and mouse"; break;
    case kNoMeeting: FAIL() << "the probe never met the copy: the test did not set up the race"; break;
    case kWrongPicture: FAIL() << "the screen does not show sparescreen after the copy"; break;
    default: FAIL() << "the child ended with status " << WEXITSTATUS(status);
  }
}

// The plain copy, and the enlarged one, which writes the screen line by line.
INSTANTIATE_TEST_SUITE_P(Scale, ScreenUpdate, ::testing::Values(1, 2));

}  // namespace
