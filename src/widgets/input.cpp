#include "widgets/input.h"

#include <allegro.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Written by the library's input thread, read by the game's: atomics, and a
// lock that only guards the wake-up, so that the input thread never waits
// on anything the game holds for long.
std::atomic<uint32_t> presses{0};
// The latest left click in one word, so that a reader never sees the serial
// of one click with the position of another: serial in the upper 32 bits,
// then x and y as 16 bits each.
std::atomic<uint64_t> leftClick{0};
// The same for the right button, which the level editor reads.
std::atomic<uint64_t> rightClick{0};
std::atomic<uint32_t> events{0};
std::atomic<bool> watching{false};
std::mutex wakeLock;
std::condition_variable wakeUp;

void tell() {
  {
    std::lock_guard<std::mutex> hold(wakeLock);
    events.fetch_add(1, std::memory_order_release);
  }
  wakeUp.notify_all();
}

void note(std::atomic<uint64_t> &click) {
  const uint64_t serial = (click.load(std::memory_order_relaxed) >> 32) + 1;
  const uint64_t x = static_cast<uint16_t>(mouse_x), y = static_cast<uint16_t>(mouse_y);
  click.store(serial << 32 | x << 16 | y, std::memory_order_release);
}

LeftClick clickOf(const std::atomic<uint64_t> &click) {
  const uint64_t v = click.load(std::memory_order_acquire);
  return LeftClick{static_cast<uint32_t>(v >> 32), static_cast<int16_t>(v >> 16 & 0xFFFF),
                   static_cast<int16_t>(v & 0xFFFF)};
}

constexpr int downFlags = MOUSE_FLAG_LEFT_DOWN | MOUSE_FLAG_RIGHT_DOWN | MOUSE_FLAG_MIDDLE_DOWN;

// Runs on the input thread (or inside poll_mouse) with the library's state
// already updated: mouse_b holds the buttons after the change, mouse_x and
// mouse_y the pointer at the press.
void onMouseEvent(int flags) {
  if (flags & downFlags) {
    presses.fetch_add(1, std::memory_order_release);
    if ((flags & MOUSE_FLAG_LEFT_DOWN) && mouse_b == 1) note(leftClick);
    if ((flags & MOUSE_FLAG_RIGHT_DOWN) && mouse_b == 2) note(rightClick);
  }
  tell();
}

void onKeyEvent(int) { tell(); }

}  // namespace

void watchInput() {
  if (watching.exchange(true)) return;
  mouse_callback = onMouseEvent;
  keyboard_lowlevel_callback = onKeyEvent;
}

void stopWatchingInput() {
  if (!watching.exchange(false)) return;
  mouse_callback = nullptr;
  keyboard_lowlevel_callback = nullptr;
  tell();
}

bool watchingInput() { return watching.load(); }

uint32_t pressesCaught() { return presses.load(std::memory_order_acquire); }

LeftClick lastLeftClick() { return clickOf(leftClick); }
LeftClick lastRightClick() { return clickOf(rightClick); }

void restUntilInput(int limitMs) {
  // The events this thread has slept through: one that came since the last
  // rest may still be on its way into the key buffer.
  thread_local uint32_t known = 0;
  const uint32_t now = events.load(std::memory_order_acquire);
  if (!watching.load() || now != known) {
    known = now;
    rest(1);
    return;
  }
  std::unique_lock<std::mutex> hold(wakeLock);
  wakeUp.wait_for(hold, std::chrono::milliseconds(limitMs),
                  [now] { return events.load(std::memory_order_acquire) != now || !watching.load(); });
}

// The library's X11 input thread calls _xwin_input_handler, when set, in
// place of its own _xwin_private_handle_input, once a round: the one way
// to count its rounds. Both are the library's, exported though left out of
// its public headers.
extern "C" {
extern void (*_xwin_input_handler)(void);
void _xwin_private_handle_input(void);
}

namespace {

std::atomic<uint32_t> inputRounds{0};
void (*libraryInputHandler)(void) = nullptr;

void countedInputRound() {
  if (libraryInputHandler)
    libraryInputHandler();
  else
    _xwin_private_handle_input();
  inputRounds.fetch_add(1, std::memory_order_release);
}

}  // namespace

void restWhileTheMouseSettles() {
  // The driver counts 26 rounds from install_mouse before it follows the
  // pointer; counted from here, 40 are past that, however slowly a loaded
  // machine runs them. Ten seconds bound a thread that stopped.
  libraryInputHandler = _xwin_input_handler;
  const uint32_t from = inputRounds.load(std::memory_order_acquire);
  _xwin_input_handler = countedInputRound;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (inputRounds.load(std::memory_order_acquire) - from < 40 && std::chrono::steady_clock::now() < end) rest(5);
  _xwin_input_handler = libraryInputHandler;
}
