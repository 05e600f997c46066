#!/usr/bin/env python3
"""The game's own processor time per key in play, in its real window.

Starts the game (under the X display of $DISPLAY, which an Xvfb of your own
gives), chooses a level from the menu and sends keys with xdotool, each
once the game has said on its ready pipe (ISOBOX_READY_FD) that it waits
for one, and at most one every --pace milliseconds. The figure is the
process's user + system time from /proc/PID/stat, from the first key to
--settle seconds after the last (so that what the last keys started is
counted too), divided by the keys sent; the idle rate of the loop is
measured over the same span before the first key and reported beside it.
With --strace the game runs under strace -f, which counts the threads it
starts (the timing of that run means nothing).

  DISPLAY=:310 python3 bench/coach_cpu.py --game build/isobox \\
      --pack levels/challenge.pck --level 8 --keys solution:levels/challenge/08-the-long-way-up.lvl

--game-arg=--no-animation shows every turn at once, as a game without motion
did. --keys solution:FILE plays the level source's recorded solution (first
--count keys); --keys hint plays H --count times; --keys "LEFT UP ..." plays
those, repeated to --count.
"""
import argparse
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

XKEYS = {"LEFT": "Left", "UP": "Up", "RIGHT": "Right", "DOWN": "Down", "SPACE": "space", "H": "h",
         "U": "u", "Z": "z", "X": "x", "R": "r"}


class Game:
    def __init__(self, argv, cwd, env):
        self.r, w = os.pipe()
        env = dict(env, ISOBOX_READY_FD=str(w), ISOBOX_NO_START_PAUSE="1")
        self.proc = subprocess.Popen(argv, cwd=cwd, env=env, pass_fds=(w,), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        os.close(w)
        self.buf = b""

    def ready(self, limit=30.0):
        """The next ready line's screen, or None when none came in time."""
        end = time.monotonic() + limit
        while b"\n" not in self.buf:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.r], [], [], left)[0]:
                return None
            chunk = os.read(self.r, 4096)
            if not chunk:
                return None
            self.buf += chunk
        line, self.buf = self.buf.split(b"\n", 1)
        return line.decode().split(" ", 1)[1]

    def await_screen(self, wanted, limit=30.0):
        while True:
            s = self.ready(limit)
            if s is None:
                sys.exit("the game never waited on %s" % "/".join(wanted))
            if s in wanted:
                return s


def cpu_seconds(pid):
    """User + system time of the process and its threads so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def xkey(name):
    subprocess.run(["xdotool", "key", XKEYS.get(name, name)], check=True)


def keys_of(keys_wanted, count):
    if keys_wanted == "hint":
        return ["H"] * count
    if keys_wanted.startswith("solution:"):
        words = []
        with open(keys_wanted.split(":", 1)[1]) as f:
            for line in f:
                if line.startswith("solution"):
                    words += line.split()[1:]
        return words[:count]
    words = keys_wanted.split()
    return (words * (count // len(words) + 1))[:count]


def main():
    a = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    a.add_argument("--game", required=True)
    a.add_argument("--pack", required=True)
    a.add_argument("--level", type=int, default=1)
    a.add_argument("--keys", required=True)
    a.add_argument("--count", type=int, default=100)
    a.add_argument("--pace", type=float, default=0, help="milliseconds at least between two keys")
    a.add_argument("--settle", type=float, default=3.0)
    a.add_argument("--strace", action="store_true")
    a.add_argument("--game-arg", action="append", default=[],
                   help="one more argument for the game (--game-arg=--no-animation), as often as needed")
    o = a.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("no DISPLAY: start an Xvfb and export DISPLAY")
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    home = tempfile.mkdtemp(prefix="isobox-cpu-")
    env = dict(os.environ, XDG_DATA_HOME=home + "/share", XDG_CONFIG_HOME=home + "/config",
               ALSA_CONFIG_PATH=source + "/tests/window/alsa-silent-device.conf")
    argv = [os.path.abspath(o.game), "-w"] + o.game_arg + [os.path.abspath(o.pack)]
    trace = home + "/trace"
    if o.strace:
        argv = ["strace", "-f", "-qq", "-e", "trace=clone,clone3", "-o", trace] + argv
    keys = keys_of(o.keys, o.count)
    game = Game(argv, source, env)
    try:
        game.await_screen(["menu"])
        for _ in range(o.level - 1):
            xkey("Down")
            game.await_screen(["menu"])
        xkey("Return")
        game.await_screen(["play"])
        pid = game.proc.pid
        if o.strace:  # the game is strace's child
            pid = int(subprocess.check_output(["pgrep", "-P", str(pid)]).split()[0])
        idle0 = cpu_seconds(pid)
        time.sleep(o.settle)
        idle = cpu_seconds(pid) - idle0
        start = cpu_seconds(pid)
        began = time.monotonic()
        last = 0.0
        hinted = sent = 0
        for k in keys:
            wait = last + o.pace / 1000.0 - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            last = time.monotonic()
            xkey(k)
            sent += 1
            if k == "H":
                s = game.await_screen(["play", "thinking", "notice", "outcome"])
                if s == "thinking":
                    s = game.await_screen(["play", "notice", "outcome"])
                hinted += s in ("play", "outcome")
            else:
                s = game.await_screen(["play", "outcome"])
            if os.environ.get("COACH_CPU_TRACE"):
                print(sent, k, s, "%.3f" % cpu_seconds(pid))
            if s == "outcome":
                break
        played = time.monotonic() - began
        time.sleep(o.settle)
        used = cpu_seconds(pid) - start
        print("%s level %d, %d keys (%s) in %.1f s, pace %g ms: %.1f ms CPU a key (%.3f s in all); "
              "idle %.1f ms/s%s" % (os.path.basename(o.pack), o.level, sent, o.keys if len(o.keys) < 24 else
                                     o.keys[:24] + "...", played, o.pace, used / sent * 1000, used,
                                     idle / o.settle * 1000, ", hints played %d" % hinted if hinted else ""))
    finally:
        game.proc.kill()
        game.proc.wait()
        if o.strace:
            with open(trace) as f:
                started = sum(1 for line in f if ("clone(" in line or "clone3(" in line) and "= " in line
                              and not line.rstrip().endswith("= ?"))
            print("threads started: %d" % started)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
