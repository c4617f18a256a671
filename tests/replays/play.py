#!/usr/bin/env python3
"""Plays one level of the game in its window with real pointer events (xdotool) and records it.

The game runs in a window on an X display (an Xvfb of your own: DISPLAY must be set) with
--record; this script watches the window as a player does (the board's light, in a screenshot of
the window's top a few times a second) and presses, drags and lets go with the X server's own
pointer. Once the win or lose page is up and its count-up has had time to end, it asks the game
to quit (SIGTERM, which the window turns into a close), and the game writes the recording.

  tests/replays/play.py STOPGO OUT.sgrun --data-dir DIR [--style careful|reckless|idle]
                        [--steer SECONDS:PIXELS ...] [--frame-seconds S]

careful: holds on green, lets go on red; reckless: holds from the start; idle: presses play and
nothing else. --steer drags sideways by PIXELS (negative: left) SECONDS after play, while held.
"""
import argparse
import os
import signal
import subprocess
import sys
import time

PLAY = (270, 739)    # the main menu's play button, in a 540x960 window
FINGER = (270, 560)  # where the finger rests while running: no control there


def light(window):
    """'green', 'red' or None: what the board shows, from the top of the window."""
    grab = subprocess.run(["import", "-window", window, "-crop", "540x400+0+0", "+repage", "png:-"],
                          capture_output=True).stdout
    shot = subprocess.run(["convert", "png:-", "-scale", "25%", "-depth", "8", "ppm:-"], input=grab,
                          capture_output=True).stdout
    parts = shot.split(b"\n", 3)
    if len(parts) < 4:
        return None
    px = parts[3]
    green = red = 0
    for k in range(0, len(px) - 2, 3):
        r, g, b = px[k], px[k + 1], px[k + 2]
        if g > 170 and r < 90 and b < 140:
            green += 1
        elif r > 190 and g < 70 and b < 70:
            red += 1
    if green > 20 and green > red:
        return "green"
    if red > 20:
        return "red"
    return None


def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("stopgo")
    ap.add_argument("out")
    ap.add_argument("--data-dir", required=True)
    ap.add_argument("--style", default="careful", choices=["careful", "reckless", "idle"])
    ap.add_argument("--steer", action="append", default=[])
    ap.add_argument("--frame-seconds")
    ap.add_argument("--limit", type=float, default=120.0, help="seconds of play before giving up")
    a = ap.parse_args()
    steers = sorted((float(t), int(p)) for t, p in (s.split(":") for s in a.steer))
    log = a.out + ".log"
    cmd = [a.stopgo, "--data-dir", a.data_dir, "--window-size", "540x960", "--record", a.out, "--log", log]
    if a.frame_seconds:
        cmd += ["--frame-seconds", a.frame_seconds]
    game = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def logged(text):
        try:
            with open(log) as f:
                return text in f.read()
        except OSError:
            return False

    try:
        deadline = time.time() + 30
        while not logged("Page [Loading] finished transitioning to <color=#f00>off"):
            if time.time() > deadline or game.poll() is not None:
                sys.exit("play.py: the main menu never came up")
            time.sleep(0.1)
        time.sleep(1.0)
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(game.pid)], capture_output=True,
                                text=True).stdout.split()[0]
        xdo("mousemove", "--window", window, *PLAY)
        time.sleep(0.2)
        xdo("click", 1)
        start = time.time()
        held = False
        x = FINGER[0]
        ended = None
        while time.time() - start < a.limit:
            if logged("Page [WiningPage] finished transitioning to <color=#0f0>on"):
                ended = "won"
            elif logged("Page [LosePage] finished transitioning to <color=#0f0>on"):
                ended = "lost"
            if ended:
                break
            want = False
            if a.style == "reckless":
                want = True
            elif a.style == "careful":
                state = light(window)
                want = held if state is None else state == "green"
            if want and not held:
                xdo("mousemove", "--window", window, x, FINGER[1], "mousedown", 1)
                held = True
            elif not want and held:
                xdo("mouseup", 1)
                held = False
            # A steer is a drag of the held finger, in steps, as a thumb moves.
            while held and steers and time.time() - start >= steers[0][0]:
                _, pixels = steers.pop(0)
                for _ in range(10):
                    x += pixels / 10.0
                    xdo("mousemove", "--window", window, int(round(x)), FINGER[1])
                    time.sleep(0.02)
            time.sleep(0.05)
        if held:
            xdo("mouseup", 1)
        print(f"play.py: {ended or 'still playing'} after {time.time() - start:.1f} s")
        time.sleep(5.0)  # the end page's count-up
    finally:
        if game.poll() is None:
            game.send_signal(signal.SIGTERM)
        game.wait(timeout=30)
    return 0 if os.path.exists(a.out) else 1


if __name__ == "__main__":
    sys.exit(main())
