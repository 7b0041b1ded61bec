#!/usr/bin/env python3
"""The live window's comforts: the Pause key and leaving the window freeze the game, catching
taps keeps a quick tap, F11 and Alt+Enter, the icon and the size limits, remembered settings, and
watching a demo in the window.

    comfort_test.py --binary PATH CASE     run one case (exit 0 pass, 1 fail, 77 skipped)
    comfort_test.py --list                 name the cases

Each case starts its own Xvfb (1280x1024, no window manager). Without Xvfb or xdotool the cases
are skipped, except under CI (CI=true), where a missing tool is a failure. The deadlines only
guard against a hang.
"""

import contextlib
import json
import os
import re
import signal
import stat
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import live_x11 as live  # noqa: E402
from faults_test import Faults, check_demo_replays, still_waiting, wait_for_ticks  # noqa: E402
from live_test import (COMMON, CLEAR_WAY, check, first_difference, headless_title_screen,  # noqa: E402
                       read, run_cli)

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAUSED_TITLE = "TANGLEBURR - paused, press a key"
UP, UP_RELEASE, F11 = 72, 200, 87


def start_traced(faults, arguments):
    """As Faults.start, with the trace on a terminal, but with only `arguments` after COMMON."""
    from faults_test import PtyTrace  # noqa: PLC0415
    terminal = PtyTrace()
    faults.terminals.append(terminal)
    game = faults.session.start(COMMON + ["--trace", "-"] + list(arguments),
                                stdout=terminal.slave)
    terminal.started()
    return game, terminal


def window_name(game):
    return game.xdotool("getwindowname", str(game.window)).strip()


def ticks_hold_still(game, terminal, seconds=0.4):
    """True when the game, once it stands, runs but completes no tick for `seconds`. The line of
    the tick that ended as it began to stand may still be on its way through the terminal (a
    busy machine passes it on late): it counts as before. That nothing happens can only be seen
    over a time; a slow machine can only make this miss a tick, never see one that was not."""
    before = len(terminal.ticks())
    time.sleep(seconds)
    return game.running() and len(terminal.ticks()) <= before + 1


def end_with_escape(session, game, terminal):
    status = session.end_with_escape(game)
    check(status == 0, f"Escape in play ended the run with status {status}: {game.stderr()!r}")
    return terminal.finish()


def hold_until_a_tick_reads(game, terminal, key, code):
    """Holds `key` until some tick read `code`; the index of that tick."""
    game.key_down(key)
    try:
        live.wait_until(lambda: any(t[1] == code for t in terminal.ticks()) or not game.running(),
                        f"a tick to read {code}")
    finally:
        game.key_up(key)
    return next(i for i, t in enumerate(terminal.ticks()) if t[1] == code)


# --- the cases -------------------------------------------------------------------------------


def pause_key(faults):
    """Ctrl+Pause (Break) changes nothing. Pause stops the ticks until the next key press, the
    title says so, the press that ends it reaches the game (an arrow steers), and the recorded
    demo replays to the same trace."""
    session = faults.session
    record = session.file("paused.demo")
    game, terminal = faults.start(["--record", record])
    layout = session.open_title(game)
    session.start_play(game, layout)
    wait_for_ticks(game, terminal, 5, "the first ticks")
    game.key("ctrl+Pause")
    before = len(terminal.ticks())
    wait_for_ticks(game, terminal, before + 10, "ticks after Ctrl+Pause")

    game.key("Pause")
    live.wait_until(lambda: window_name(game) == PAUSED_TITLE, "the title to say paused")
    check(ticks_hold_still(game, terminal), "ticks ran on after the Pause key")
    held = len(terminal.ticks())
    up = hold_until_a_tick_reads(game, terminal, "Up", UP)
    check(up == held, f"the first tick after the pause is {held}, the Up press was read at {up}")
    check(terminal.ticks()[up][2] == 1, "the press that ended the pause did not steer up")
    live.wait_until(lambda: window_name(game) == "TANGLEBURR", "the title without paused")
    wait_for_ticks(game, terminal, up + 10, "ticks after the pause")
    check_demo_replays(session, record, end_with_escape(session, game, terminal))


def focus_freeze(faults):
    """Losing the keyboard focus stops the ticks, also once the focus is back, until a key is
    pressed; with --no-focus-pause the game runs on."""
    session = faults.session
    record = session.file("focus.demo")
    game, terminal = faults.start(["--record", record])
    layout = session.open_title(game)
    session.start_play(game, layout)
    wait_for_ticks(game, terminal, 5, "the first ticks")
    session.x11.focus_nowhere()
    live.wait_until(lambda: window_name(game) == PAUSED_TITLE, "the title to say paused")
    check(ticks_hold_still(game, terminal), "ticks ran on without the focus")
    game.xdotool("windowfocus", "--sync", str(game.window))
    check(ticks_hold_still(game, terminal), "ticks ran on once the focus was back, without a key")
    held = len(terminal.ticks())
    up = hold_until_a_tick_reads(game, terminal, "Up", UP)
    check(up == held and terminal.ticks()[up][2] == 1, "the key that went on did not steer")
    check_demo_replays(session, record, end_with_escape(session, game, terminal))

    running, terminal = faults.start(["--no-focus-pause"])
    layout = session.open_title(running)
    session.start_play(running, layout)
    wait_for_ticks(running, terminal, 5, "the first ticks")
    session.x11.focus_nowhere()
    time.sleep(0.2)
    before = len(terminal.ticks())
    wait_for_ticks(running, terminal, before + 10, "ticks without the focus")
    check(window_name(running) == "TANGLEBURR", "the title says paused with --no-focus-pause")
    running.xdotool("windowfocus", "--sync", str(running.window))
    end_with_escape(session, running, terminal)


def catch_taps(faults):
    """With --catch-taps a tap of Up (pressed and released within a millisecond, between two
    latch reads) is read by a tick and turns the snake; the demo replays exactly."""
    session = faults.session
    record = session.file("taps.demo")
    game, terminal = faults.start(["--catch-taps", "--record", record])
    layout = session.open_title(game)
    session.start_play(game, layout)
    wait_for_ticks(game, terminal, 5, "the first ticks")
    game.key("Up")
    live.wait_until(lambda: any(t[1] == UP_RELEASE for t in terminal.ticks()),
                    "a tick to read the tap's release")
    ticks = terminal.ticks()
    up = next((i for i, t in enumerate(ticks) if t[1] == UP), None)
    check(up is not None, "no tick read the tap's press")
    # The release is read by the next tick unless it came later (a busy machine's X server may
    # pass it on a tick or two after the press): until then the latch still holds the press.
    after = next(i for i in range(up, len(ticks)) if ticks[i][1] != UP)
    check(ticks[up][2] == 1 and ticks[after][1] == UP_RELEASE,
          f"the tap did not turn the snake, or its release was not the next code read: "
          f"{ticks[up:]}")
    check_demo_replays(session, record, end_with_escape(session, game, terminal))


def png_rgba(path):
    """An 8-bit RGBA PNG without filters, as tools/make_icons.py writes them: (size, pixels as
    0xAARRGGBB, transparent ones 0)."""
    with open(path, "rb") as file:
        data = file.read()
    position, compressed, width = 8, b"", 0
    while position < len(data):
        length, kind = struct.unpack_from(">I4s", data, position)
        body = data[position + 8:position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            width = struct.unpack_from(">I", body)[0]
        elif kind == b"IDAT":
            compressed += body
    raw = zlib.decompress(compressed)
    pixels = []
    for y in range(width):
        row = raw[y * (4 * width + 1) + 1:(y + 1) * (4 * width + 1)]
        for x in range(width):
            r, g, b, a = row[4 * x:4 * x + 4]
            pixels.append(0 if a == 0 else (a << 24) | (r << 16) | (g << 8) | b)
    return width, pixels


def window_limits(faults):
    """A --scale too large for the screen is lowered with one line on standard error; the
    window asks for 320x240 at least and the screen at most, carries the installed icon, and a
    window made larger than the screen is brought back."""
    session = faults.session
    game, terminal = start_traced(faults, ["--scale", "5"])
    layout = session.open_title(game)
    check(layout.window == (1280, 960), f"--scale 5 on a 1280x1024 screen opened {layout.window}")
    said = [line for line in game.stderr().splitlines() if line.startswith("tangleburr:")]
    check(said == ["tangleburr: --scale 5 does not fit the 1280x1024 usable area of the screen; "
                   "using --scale 4"], f"unexpected message {game.stderr()!r}")
    hints = session.x11.cardinals(game.window, "WM_NORMAL_HINTS")
    check(hints is not None and len(hints) >= 9, f"no size hints: {hints}")
    # flags, x, y, w, h, min w, min h, max w, max h
    check(hints[5:9] == [320, 240, 1280, 1024], f"size hints min/max {hints[5:9]}")
    size, expected = png_rgba(os.path.join(SOURCE, "packaging", "icons", "64x64",
                                           "io.github.tangleburr.Tangleburr.png"))
    icon = session.x11.cardinals(game.window, "_NET_WM_ICON")
    check(icon is not None and icon[:2] == [size, size], f"the window's icon: {icon and icon[:2]}")
    check(icon[2:2 + size * size] == expected, "the window's icon is not the installed 64x64 one")

    game.xdotool("windowsize", str(game.window), "16000", "12000")
    live.wait_until(lambda: session.x11.size(game.window) == (1280, 1024),
                    "the window to come back to the screen's size")
    session.start_play(game, live.Layout(1280, 1024))
    wait_for_ticks(game, terminal, 10, "ticks at the screen's size")
    game.xdotool("windowsize", str(game.window), "100", "50")
    live.wait_until(lambda: session.x11.size(game.window) == (320, 240),
                    "the window to come back to 320x240")
    before = len(terminal.ticks())
    wait_for_ticks(game, terminal, before + 10, "ticks at the smallest size")
    end_with_escape(session, game, terminal)


def title_stretched(faults):
    """On a screen larger than the scaler's bound the picture is scaled to a whole fraction and
    stretched, and still shows the screen as the headless build draws it."""
    session = faults.session
    pixels, palette = headless_title_screen(session)
    with live.Xvfb("2600x1960x24") as xvfb:
        x11 = live.X11(xvfb.display)
        game = live.LiveGame(session.binary, xvfb.display, COMMON + ["--scale", "1"])
        try:
            window = game.find_window()
            game.xdotool("windowmove", str(window), "0", "0")  # all of it on the screen
            game.xdotool("windowsize", str(window), "2600", "1960")
            live.wait_until(lambda: x11.size(window) == (2600, 1960), "the large window")
            layout = live.Layout(2600, 1960)
            check((layout.width, layout.height) == (2598, 1950),  # 3 times 866x650
                  f"the stretched picture's size {(layout.width, layout.height)}")
            live.wait_until(lambda: live.title_shown(x11, window, layout), "the title")
            game.xdotool("windowfocus", "--sync", str(window))
            game.clear_overlay()
            wrong = live.until_no_faults(lambda: live.window_differences(
                x11, window, layout, pixels, palette))
            check(not wrong, f"{len(wrong)} window pixels differ from the screen, first ones "
                  f"(x, y, seen, expected): {wrong[:5]}")
        finally:
            game.stop()
            x11.close()


def settings_text(config):
    return read(os.path.join(config, "tangleburr", "settings"))


def size_and_full_screen(config):
    """The settings file's window and fullscreen lines."""
    return [line for line in settings_text(config).splitlines()
            if line.split()[:1] in (["window"], ["fullscreen"])]


def remembered_settings(faults):
    """The window's size and full-screen state are kept between runs; F11 and Alt+Enter toggle
    full screen (without a window manager too) and the game never sees F11; --scale wins over the file; a newer program's
    setting is kept; a missing or corrupt file is one line on standard error."""
    session = faults.session
    config = session.file("config")
    os.mkdir(config)
    trace = session.file("first.trace")
    first = session.start(COMMON + ["--scale", "2", "--trace", trace], config=config)
    layout = session.open_title(first)
    said = [line for line in first.stderr().splitlines() if line.startswith("tangleburr:")]
    check(len(said) == 1 and "no remembered settings" in said[0], f"first run said {said!r}")
    first.key("F11")
    first.key("alt+Return")  # its Alt starts the game
    first.key("F11")
    live.wait_until(lambda: live.title_gone(session.x11, first.window, layout),
                    "the game to start with Alt+Enter's Alt")
    first.key_down("F11")  # held until it repeats: neither it nor its repeats reach the game
    time.sleep(0.8)
    first.key_up("F11")
    first.key("F11")
    session.x11.request_close(first.window)
    check(first.wait() == 0, f"closing gave {first.process.returncode}")
    codes = {t[1] for t in live.parse_ticks(read(trace))}
    check(F11 not in codes and F11 + 128 not in codes, f"a tick read F11: {sorted(codes)}")
    check(size_and_full_screen(config) == ["window 640 480", "fullscreen yes"],
          f"the settings after F11 four times and Alt+Enter: {settings_text(config)!r}")

    # It starts in full screen, which on a bare X server without a window manager the window
    # makes itself by covering the screen; F11 then brings back the remembered window size,
    # which the file only holds as "fullscreen no" because the run began in full screen.
    second = session.start(COMMON, config=config)
    second.find_window()
    live.wait_until(lambda: session.x11.size(second.window) == (1280, 1024),
                    "the full screen to cover the screen")
    second.key("F11")
    session.open_title(second)
    check(session.x11.size(second.window) == (640, 480),
          f"the remembered size is not back: {session.x11.size(second.window)}")
    session.x11.request_close(second.window)
    check(second.wait() == 0, "closing the second run")
    check(size_and_full_screen(config) == ["window 640 480", "fullscreen no"],
          f"the settings after the second run: {settings_text(config)!r}")
    check("tangleburr:" not in second.stderr(), f"the second run said {second.stderr()!r}")

    third = session.start(COMMON + ["--scale", "1"], config=config)
    session.open_title(third)
    check(session.x11.size(third.window) == (320, 240), "--scale 1 did not win over the file")
    session.x11.request_close(third.window)
    third.wait()

    # A setting of a newer program is read past without a word and kept when the file is
    # written again (F11 changes what it holds).
    with open(os.path.join(config, "tangleburr", "settings"), "w") as file:
        file.write("window 640 480\nsnake long\n")
    newer = session.start(COMMON, config=config)
    session.open_title(newer)
    check(session.x11.size(newer.window) == (640, 480),
          f"a newer program's file was not read: {session.x11.size(newer.window)}")
    newer.key("F11")
    session.x11.request_close(newer.window)
    check(newer.wait() == 0, "closing the run with a newer program's file")
    check("tangleburr:" not in newer.stderr(), f"a newer program's file gave {newer.stderr()!r}")
    check(size_and_full_screen(config) == ["window 640 480", "fullscreen yes"] and
          "snake long" in settings_text(config).splitlines(),
          f"a newer program's setting was not kept: {settings_text(config)!r}")

    with open(os.path.join(config, "tangleburr", "settings"), "w") as file:
        file.write("window 640 480\nsnake: long\n")
    fourth = session.start(COMMON, config=config)
    session.open_title(fourth)
    said = [line for line in fourth.stderr().splitlines() if line.startswith("tangleburr:")]
    check(len(said) == 1 and "corrupt" in said[0] and "line 2" in said[0],
          f"the corrupt file gave {said!r}")
    check(session.x11.size(fourth.window) == (1280, 960), "the corrupt file was not ignored")
    session.x11.request_close(fourth.window)
    fourth.wait()
    check(size_and_full_screen(config) == ["window 1280 960", "fullscreen no"],
          f"the corrupt file was not written anew whole: {settings_text(config)!r}")


WATCHED = ("TANGLEBURR-DEMO 1\ntime-of-day " + CLEAR_WAY + "\n"
           "key 1 57\nkey 1 185\nkey 40 72\nkey 41 200\nkey 70 75\nkey 71 203\nend 160\n")


def watching(faults):
    """Watching a demo in the window with the viewer: it plays from the start, Pause and Space
    pause and play on, keys that are not the viewer's change nothing, at the end the window stays
    (status 0 on Escape), stepping back writes no trace line again, and the trace, written as the
    viewer first reaches each tick, is the headless replay's; Escape stops the watching at once."""
    session = faults.session
    demo = session.file("watched.demo")
    with open(demo, "w") as file:
        file.write(WATCHED)
    game, terminal = faults.start(["--playback", demo])
    game.find_window()
    wait_for_ticks(game, terminal, 20, "the first ticks of the demo")
    game.key("Pause")
    live.wait_until(lambda: window_name(game) == PAUSED_TITLE, "the title to say paused")
    check(ticks_hold_still(game, terminal), "the demo ran on after Pause")
    game.key("a", "Tab")
    check(ticks_hold_still(game, terminal), "a key that is not the viewer's played the demo on")
    game.key("space")
    live.wait_until(lambda: len(terminal.ticks()) >= 159, "the demo's end")
    check(still_waiting(game, terminal, 0.5), "the window did not stay after the demo's end")
    game.key("Home", "Right", "Right", "shift+Right", "End")
    check(still_waiting(game, terminal, 0.5), "seeking back and on wrote the trace again")
    game.key("Escape")
    check(game.wait() == 0, f"Escape after the demo's end gave {game.process.returncode}")
    status, replayed, error = live.headless_run(session.binary, WATCHED, session.scratch.name)
    check(status == 0 and replayed == terminal.finish(),
          "the watched trace is not the headless replay's")

    stopped, terminal = faults.start(["--playback", demo])
    stopped.find_window()
    wait_for_ticks(stopped, terminal, 20, "the first ticks of the demo")
    stopped.key("Escape")
    check(stopped.wait(deadline=5) == 0, f"Escape gave {stopped.process.returncode}")
    check(len(live.parse_ticks(terminal.finish())) < 159, "Escape did not stop the watching")


def take_over(faults):
    """P while watching takes the run over at the tick shown: a game's first tick, a death, a
    tick whose read took the Pause key's bytes. The window plays on live, the trace goes on from
    that tick, and the run is kept beside the best scores as a branch of the watched run, whose
    demo replays headless to that trace (the watched run's up to the tick, then the live one)
    and to the screenshot of the live run's end. Watched again, the run lists its branch (B):
    watched and taken over again it makes a branch of the branch; deleted, it goes."""
    from faults_test import PtyTrace  # noqa: PLC0415
    session = faults.session
    pause_key = "".join(f"key 110 {byte}\n" for byte in (225, 29, 69, 225, 157, 197))
    cases = [
        ("first_tick", read(os.path.join(os.path.dirname(__file__), "..", "cli", "demos",
                                         "second_game.demo")), 141),
        # Straight on into the wall at tick 140; Escape and a key bring the next game.
        ("death", "TANGLEBURR-DEMO 1\ntime-of-day 14\nkey 1 57\nkey 1 185\n"
                  "key 141 1\nkey 141 57\nend 300\n", 140),
        ("pause_key", WATCHED.replace("end 160\n", pause_key + "end 200\n"), 110),
    ]
    kept = {}
    for name, text, tick in cases:
        demo = session.file(f"{name}.demo")
        with open(demo, "w") as file:
            file.write(text)
        data = session.file(f"data-{name}")
        shot = session.file(f"{name}.png")
        terminal = PtyTrace()
        faults.terminals.append(terminal)
        # At a slow pace the viewer is stopped long before it gets to the tick.
        game = session.start(["--pace", "20", "--scale", "2", "--trace", "-", "--playback", demo,
                              "--screenshot", shot], stdout=terminal.slave,
                             env=dict(os.environ, XDG_DATA_HOME=data))
        terminal.started()
        game.find_window()
        wait_for_ticks(game, terminal, 1, "the first tick watched")
        game.key("space", "Home", *["Right"] * tick)
        wait_for_ticks(game, terminal, tick, f"the viewer at tick {tick}")
        check(len(terminal.ticks()) == tick, f"{name}: the viewer went past tick {tick}")
        game.key("p")
        if terminal.ticks()[-1][7] == 0:
            game.key("Escape", "space")  # the game-over wait, then the next game's title
        game.key_down("Up")
        wait_for_ticks(game, terminal, tick + 6, f"{name}: live ticks after the take-over")
        game.key_up("Up")
        session.x11.request_close(game.window)
        status = game.wait()
        check(status == 0, f"{name}: closing the window gave {status}: {game.stderr()!r}")
        live_trace = terminal.finish()
        listing = os.path.join(data, "tangleburr", "branches")
        lines = [line.split() for line in read(listing).splitlines() if line.startswith("branch ")]
        check(len(lines) == 1 and lines[0][2] == str(tick), f"{name}: {read(listing)!r}")
        check(f"taken over at tick {tick} is kept" in game.stderr(), f"{game.stderr()!r}")
        branch = read(os.path.join(data, "tangleburr", lines[0][5]))
        replayed_shot = session.file(f"{name}-replayed.png")
        status, replayed, error = live.headless_run(session.binary, branch, session.scratch.name,
                                                    "--screenshot", replayed_shot)
        check(status == 0, f"{name}: the branch replays with status {status}: {error.strip()}")
        check(replayed == live_trace, f"{name}: the branch replays otherwise: "
              f"{first_difference(live_trace, replayed)}")
        watched_status, watched, _ = live.headless_run(session.binary, text, session.scratch.name)
        check(watched_status == 0 and replayed.startswith(
            watched[:watched.index("\n", watched.index(f"tick {tick} ")) + 1]),
            f"{name}: the branch is not the watched run up to tick {tick}")
        check(read_bytes(replayed_shot) == read_bytes(shot),
              f"{name}: the branch's end is not the live run's screenshot")
        check(read(demo) == text, f"{name}: the watched demo changed")
        kept[name] = (demo, data, lines[0][5], branch)

    # Watching the run again, B lists its branch: 1 and Enter watch it, P takes it over again
    # (a branch of the branch, named by the branch's demo), 1 and Delete delete it.
    demo, data, first_name, first_branch = kept["first_tick"]
    folder = os.path.join(data, "tangleburr")
    environment = dict(os.environ, XDG_DATA_HOME=data)
    game = session.start(["--pace", "20", "--scale", "2", "--playback", demo], env=environment)
    game.find_window()
    game.key("b", "1", "Return")
    live.wait_until(lambda: f"watching {os.path.join(folder, first_name)}" in game.stderr(),
                    "the branch watched")
    game.key("space", "Home", *["Right"] * 5, "p")
    live.wait_until(lambda: "playing on from tick 5 " in game.stderr(), "the branch taken over")
    session.x11.request_close(game.window)
    check(game.wait() == 0, f"closing the window: {game.stderr()!r}")
    lines = [line.split() for line in read(os.path.join(folder, "branches")).splitlines()
             if line.startswith("branch ")]
    check(len(lines) == 2 and lines[1][1] == f"{zlib.crc32(first_branch.encode()):08x}" and
          lines[1][2] == "5", f"the branch of the branch: {lines!r}")
    game = session.start(["--pace", "20", "--scale", "2", "--playback", demo], env=environment)
    game.find_window()
    game.key("b", "1", "Delete")
    live.wait_until(lambda: "deleted the branch" in game.stderr(), "the branch deleted")
    game.key("Escape")
    check(game.wait() == 0, f"Escape: {game.stderr()!r}")
    lines = [line.split() for line in read(os.path.join(folder, "branches")).splitlines()
             if line.startswith("branch ")]
    check(len(lines) == 1 and lines[0][2] == "5", f"after the deletion: {lines!r}")
    check(not os.path.exists(os.path.join(folder, first_name)), "the branch's demo stayed")

    # With --record, the run taken over goes to that file instead of the branches; watched
    # without a take-over, the file stays as it was.
    record = session.file("taken.demo")
    with open(record, "w") as file:
        file.write("as it was\n")
    data = session.file("data-record")
    environment = dict(os.environ, XDG_DATA_HOME=data)
    game = session.start(["--pace", "20", "--scale", "2", "--playback", demo, "--record", record],
                         env=environment)
    game.find_window()
    game.key("Escape")
    check(game.wait() == 0, f"Escape: {game.stderr()!r}")
    check(read(record) == "as it was\n", "watching alone wrote --record's file")
    game = session.start(["--pace", "20", "--scale", "2", "--playback", demo, "--record", record],
                         env=environment)
    game.find_window()
    game.key("space", "Home", *["Right"] * 10, "p")
    live.wait_until(lambda: "playing on from tick 10 " in game.stderr(), "the run taken over")
    session.x11.request_close(game.window)
    check(game.wait() == 0, f"closing the window: {game.stderr()!r}")
    status, replayed, error = live.headless_run(session.binary, read(record), session.scratch.name)
    watched_status, watched, _ = live.headless_run(session.binary, read(demo), session.scratch.name)
    check(status == 0 and replayed.startswith(watched[:watched.index("\n", watched.index(
        "tick 10 ")) + 1]), f"--record's demo: {error.strip()} {read(record)!r}")
    check(not os.path.exists(os.path.join(data, "tangleburr", "branches")),
          "a run recorded with --record is kept among the branches too")


def signals_while_watching(faults):
    """SIGUSR1 and SIGQUIT while a watched demo shows its last picture end the program with
    their own status (128 + the number), as in play."""
    session = faults.session
    demo = session.file("watched.demo")
    with open(demo, "w") as file:
        file.write(WATCHED)
    for number in (signal.SIGUSR1, signal.SIGQUIT):
        name = signal.Signals(number).name
        game, terminal = faults.start(["--playback", demo])
        game.find_window()
        wait_for_ticks(game, terminal, 159, "the demo's end")
        check(still_waiting(game, terminal, 0.3), "the window did not stay after the demo's end")
        game.send_signal(number)
        status = game.wait(deadline=5)
        check(status == 128 + number, f"{name} gave status {status}: {game.stderr()!r}")



def settings_not_kept(faults):
    """With neither HOME nor XDG_CONFIG_HOME naming a folder, the window says once, when it
    opens, that its settings are not kept, and the game plays on."""
    session = faults.session
    environment = {key: value for key, value in os.environ.items() if key != "HOME"}
    game = session.start(COMMON + ["--scale", "2"], env=environment, config="")
    session.open_title(game)
    game.send_signal(signal.SIGTERM)
    check(game.wait(deadline=5) == 0, f"SIGTERM gave {game.process.returncode}")
    said = [line for line in game.stderr().splitlines() if "settings are not kept" in line]
    check(said == ["tangleburr: the window's settings are not kept: neither XDG_CONFIG_HOME nor "
                   "HOME names a folder"], f"said {game.stderr()!r}")

ESCAPED = ("TANGLEBURR-DEMO 1\ntime-of-day " + CLEAR_WAY + "\n"
           "key 1 57\nkey 1 185\nkey 40 72\nkey 41 200\nkey 70 75\nkey 71 203\nkey 150 1\n")
WHITE = (255, 255, 255)  # the overlay's text


def white_in_rows(picture, first, end):
    return sum(1 for y in range(first, end) for x in range(picture.width)
               if picture.rgb(x, y) == WHITE)


def overlays_off_the_screen(faults):
    """The viewer's band (status line and timeline) and its help, shown over the window while a
    demo is watched, lie over the presented picture only: the trace and the screenshot are the
    headless replay's byte for byte, and at the run's end (after the Escape it recorded in play)
    the window shows the final screen everywhere but under the band."""
    session = faults.session
    demo = session.file("escaped.demo")
    with open(demo, "w") as file:
        file.write(ESCAPED)
    screenshot = session.file("watched.png")
    game, terminal = faults.start(["--playback", demo, "--screenshot", screenshot])
    window = game.find_window()
    layout = live.Layout(*session.x11.size(window))
    height = layout.window[1]
    bottom = (height * 17 // 20, height)
    wait_for_ticks(game, terminal, 20, "the first ticks of the demo")
    check(white_in_rows(session.x11.grab(window), *bottom) > 100, "no band at the bottom")
    game.key("F1")
    live.wait_until(lambda: white_in_rows(session.x11.grab(window), 0, height) > 1500,
                    "the help over the picture")
    game.key("F1")
    game.key("End")
    live.wait_until(lambda: len(terminal.ticks()) >= 149, "the run's end")
    check(still_waiting(game, terminal, 0.5), "the window did not stay at the run's end")
    status, replayed, error = live.headless_run(session.binary, ESCAPED, session.scratch.name,
                                                "--screenshot", session.file("headless.png"))
    check(status == 0, f"the headless replay: {status} {error}")
    pixels, palette = live.read_indexed_png(session.file("headless.png"))

    def outside_the_band():
        """The window's faults at the run's end: rows unlike the final screen outside the
        band, or no band."""
        wrong = live.window_differences(session.x11, window, layout, pixels, palette)
        if wrong and isinstance(wrong[0], str):
            return wrong
        rows = sorted({y for _, y, _, _ in wrong})
        if not rows:
            return ["the last picture shows no band"]
        return [f"the last picture differs from the screen outside the band: row {y}"
                for y in rows if not bottom[0] <= y < bottom[1]]

    wrong = live.until_no_faults(outside_the_band)
    check(not wrong, f"{wrong[:10]}")
    game.key("Escape")
    check(game.wait() == 0, f"Escape at the run's end gave {game.process.returncode}")
    check(replayed == terminal.finish(), "the watched trace is not the headless replay's")
    check(read_bytes(screenshot) == read_bytes(session.file("headless.png")),
          "the watched screenshot is not the headless replay's")


def cut_before_first_tick(demo_text):
    """The demo with its title keys (tick 1) only and `end 1`: it ends right before tick 1."""
    kept = [line for line in demo_text.splitlines()
            if not line.startswith("end ") and not (line.startswith("key ")
                                                     and int(line.split()[1]) > 1)]
    return "\n".join(kept) + "\nend 1\n"


def tick_zero(faults):
    """Tick 0 in the window is the screen that the demo cut with `end 1` leaves: Home while
    watching shows it (the window's picture above the band, and the screenshot written when the
    watching ends on it), and a windowed --stop-at 0 writes the trace and the screenshot that the
    cut demo gives headless."""
    session = faults.session
    demo = session.file("watched.demo")
    with open(demo, "w") as file:
        file.write(WATCHED)
    cut_shot = session.file("end1.png")
    status, cut_trace, error = live.headless_run(
        session.binary, cut_before_first_tick(WATCHED), session.scratch.name,
        "--screenshot", cut_shot)
    check(status == 0 and cut_trace.startswith("game 1 ") and "tick" not in cut_trace,
          f"the cut demo: {status} {error} {cut_trace!r}")
    pixels, palette = live.read_indexed_png(cut_shot)

    def shows_tick_zero(game, window):
        layout = live.Layout(*session.x11.size(window))
        band_top = layout.window[1] * 17 // 20
        picture = session.x11.grab(window)
        return picture is not None and not [
            wrong for wrong in live.compare_with_screen(picture, layout, pixels, palette)
            if wrong[1] < band_top]

    screenshot = session.file("home.png")
    from faults_test import PtyTrace  # noqa: PLC0415
    terminal = PtyTrace()
    faults.terminals.append(terminal)
    # At a pace of 20 the demo lasts 8 s: the pause comes long before its end.
    game = session.start(["--pace", "20", "--time-of-day", CLEAR_WAY, "--scale", "2", "--trace",
                          "-", "--playback", demo, "--screenshot", screenshot],
                         stdout=terminal.slave)
    terminal.started()
    window = game.find_window()
    wait_for_ticks(game, terminal, 5, "the first ticks of the demo")
    game.key("space")
    live.wait_until(lambda: window_name(game) == PAUSED_TITLE, "the viewer paused")
    game.key("Home")
    live.wait_until(lambda: shows_tick_zero(game, window), "tick 0's screen in the window")
    game.key("Escape")
    check(game.wait() == 0, f"Escape at tick 0 gave {game.process.returncode}")
    check(read_bytes(screenshot) == read_bytes(cut_shot),
          "the screenshot at tick 0 is not the one that end 1 leaves")

    stopped_shot = session.file("stop0.png")
    stopped, terminal = faults.start(["--playback", demo, "--stop-at", "0", "--screenshot",
                                      stopped_shot])
    window = stopped.find_window()
    live.wait_until(lambda: shows_tick_zero(stopped, window), "--stop-at 0's screen")
    check(still_waiting(stopped, terminal, 0.3), "the window did not stay at the run's end")
    stopped.key("Escape")
    check(stopped.wait() == 0, f"Escape after --stop-at 0 gave {stopped.process.returncode}")
    check(terminal.finish() == cut_trace, "the trace of --stop-at 0 is not the one of end 1")
    check(read_bytes(stopped_shot) == read_bytes(cut_shot),
          "the screenshot of --stop-at 0 is not the one that end 1 leaves")


def long_first_pass(faults):
    """A demo whose first pass (the replay's, for the viewer's timeline) takes long: the window
    opens before the pass ends and says how far it is, and Escape or SIGTERM stop the pass at
    once, with status 0 and no tick traced."""
    session = faults.session
    demo = session.file("long.demo")
    with open(demo, "w") as file:
        # 400,000 games that each run into the right wall: some 56 million ticks.
        file.write("TANGLEBURR-DEMO 1\ntime-of-day 1\nkey 1 57\n")
        file.writelines(f"key {141 * game} 1\nkey {141 * game} 28\n"
                        for game in range(1, 400001))
    for way in ("Escape", "SIGTERM"):
        game, terminal = faults.start(["--playback", demo])
        window = game.find_window()
        height = session.x11.size(window)[1]
        live.wait_until(lambda: white_in_rows(session.x11.grab(window), height * 2 // 5,
                                              height * 3 // 5) > 100,
                        "the first pass's progress in the middle of the window")
        check(not terminal.ticks(), "the viewer played before the first pass had ended")
        if way == "Escape":
            game.key("Escape")
        else:
            game.send_signal(signal.SIGTERM)
        status = game.wait(deadline=10)
        check(status == 0, f"{way} during the first pass gave status {status}: "
              f"{game.stderr()!r}")
        check(not terminal.finish(), f"{way} during the first pass: something was traced")


def screenshot_key(faults):
    """F12 and Print Screen write the game's own screen as an indexed PNG named by the date and
    the tick, in $XDG_PICTURES_DIR (made when missing), with one line on standard error: watching
    a demo, the picture is the screen of the tick shown; in live play neither key reaches the
    game, and the recorded demo holds none of their codes and replays to the live trace."""
    session = faults.session
    pictures = os.path.join(session.scratch.name, "pictures", "made")
    environment = dict(os.environ, XDG_PICTURES_DIR=pictures)
    demo = session.file("watched.demo")
    with open(demo, "w") as file:
        file.write(WATCHED)
    game, terminal = faults.start(["--playback", demo], env=environment)
    game.find_window()
    wait_for_ticks(game, terminal, 20, "the first ticks of the demo")
    game.key("space")
    live.wait_until(lambda: window_name(game) == PAUSED_TITLE, "the title to say paused")
    check(ticks_hold_still(game, terminal), "the demo ran on after Space")
    game.key("F12")
    live.wait_until(lambda: os.path.isdir(pictures) and os.listdir(pictures), "the screenshot")
    shown = terminal.text().splitlines()[-1].split()
    name = os.listdir(pictures)[0]
    check(re.fullmatch(r"tangleburr-\d{4}-\d\d-\d\d-\d{6}-tick-" + shown[1] + r"\.png", name),
          f"the screenshot's name {name!r} does not say the tick {shown[1]}")
    pixels, _ = live.read_indexed_png(os.path.join(pictures, name))
    check(f"{zlib.crc32(pixels):08x}" == shown[-1],
          "the screenshot is not the game's screen of the tick shown")
    game.key("c")
    live.wait_until(lambda: any(n.endswith(".webp") for n in os.listdir(pictures)), "the clip")
    clip = next(n for n in os.listdir(pictures) if n.endswith(".webp"))
    check(re.fullmatch(r"tangleburr-\d{4}-\d\d-\d\d-\d{6}-ticks-1-" + shown[1] + r"\.webp", clip),
          f"the clip's name {clip!r} does not give the ticks 1 to {shown[1]}")
    with open(os.path.join(pictures, clip), "rb") as file:
        head = file.read(12)
    check(head[:4] == b"RIFF" and head[8:] == b"WEBP", "the clip is no WebP")
    game.key("Escape")
    check(game.wait() == 0, f"Escape gave {game.process.returncode}")
    check(f"screenshot {os.path.join(pictures, name)}" in game.stderr(),
          f"no line on standard error names the screenshot: {game.stderr()!r}")

    record = session.file("shot.demo")
    game, terminal = faults.start(["--record", record], env=environment)
    layout = session.open_title(game)
    session.start_play(game, layout)
    wait_for_ticks(game, terminal, 5, "the first ticks")
    game.key("F12", "Print")
    live.wait_until(lambda: len(os.listdir(pictures)) >= 4, "two screenshots in play")
    wait_for_ticks(game, terminal, len(terminal.ticks()) + 5, "ticks after the screenshots")
    check_demo_replays(session, record, end_with_escape(session, game, terminal))
    codes = {int(line.split()[2]) for line in read(record).splitlines() if line.startswith("key")}
    check(not codes & {88, 216, 55, 183}, f"a screenshot key reached the demo: {sorted(codes)}")


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def best_scores(faults):
    """A game of live play that scores is kept among the best in the XDG data folder, with the
    demo of its run up to that game's end, which replays headless to the live trace's games."""
    from faults_test import PtyTrace  # noqa: PLC0415
    session = faults.session
    data = session.file("data")
    terminal = PtyTrace()
    faults.terminals.append(terminal)
    # At this time of day the snake, going straight on, eats the food and then meets the wall.
    game = session.start(["--pace", "60", "--time-of-day", "14", "--trace", "-"],
                         stdout=terminal.slave, env=dict(os.environ, XDG_DATA_HOME=data))
    terminal.started()
    layout = session.open_title(game)
    session.start_play(game, layout)
    live.wait_until(lambda: any(t[7] == 0 for t in terminal.ticks()) or not game.running(),
                    "the game's end")
    listing = os.path.join(data, "tangleburr", "best-scores")
    live.wait_until(lambda: os.path.exists(listing), "the best scores")
    lines = [line.split() for line in read(listing).splitlines() if line.startswith("best ")]
    check(len(lines) == 1 and lines[0][1] == "1", f"the best scores: {read(listing)!r}")
    demo = read(os.path.join(data, "tangleburr", lines[0][3]))
    game.key("Escape")  # the next game's title
    live_trace = end_with_escape(session, game, terminal)
    status, replayed, error = live.headless_run(session.binary, demo, session.scratch.name)
    check(status == 0, f"the best score's demo replays with status {status}: {error.strip()}")
    first_game = live_trace[:live_trace.index("\ngame ", 1) + 1]
    check(replayed == first_game, "the best score's demo does not replay to its game: "
          f"{demo!r}, {replayed[-200:]!r} against {first_game[-200:]!r}")
    check("is number 1 of the best" in game.stderr(), f"nothing said: {game.stderr()!r}")


def board_submit(faults):
    """F5 on the game-over screen sends the run so far to the score board that --board names
    (remembered in the settings file from then on), which keeps it with the verdict that
    --verify gives its demo; a board that is down and one that refuses the run leave it among
    the best scores, and the window says why on standard error (and over the picture)."""
    from faults_test import PtyTrace  # noqa: PLC0415
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "board"))
    import board_harness  # noqa: PLC0415
    session = faults.session
    board_binary = os.environ.get("TANGLEBURR_BOARD", "")
    check(os.access(board_binary, os.X_OK), "TANGLEBURR_BOARD names no tangleburr-board")
    folder = session.file("board")
    os.makedirs(folder)
    config = session.file("board-config")
    os.makedirs(os.path.join(config, "tangleburr"))
    settings = os.path.join(config, "tangleburr", "settings")
    with open(settings, "w") as file:
        file.write("# nothing remembered\n")

    def one_game(name, arguments, said):
        """A game played to its end at a time of day whose snake meets the wall going straight
        on, F5 at its game-over screen; the line that `said` begins once the window says it,
        and the demo of the game's best score."""
        data = session.file(f"board-data-{name}")
        terminal = PtyTrace()
        faults.terminals.append(terminal)
        game = session.start(["--pace", "60", "--time-of-day", "14", "--trace", "-"] + arguments,
                             stdout=terminal.slave, env=dict(os.environ, XDG_DATA_HOME=data),
                             config=config)
        terminal.started()
        layout = session.open_title(game)
        session.start_play(game, layout)
        live.wait_until(lambda: any(t[7] == 0 for t in terminal.ticks()) or not game.running(),
                        "the game's end")
        listing = os.path.join(data, "tangleburr", "best-scores")
        live.wait_until(lambda: os.path.exists(listing) or not game.running(), "the best scores")
        check(game.running(), f"the game ended at its game over: {game.stderr()!r}")
        game.key("F5")
        live.wait_until(lambda: said in game.stderr() or not game.running(), f"'{said}'")
        line = next(line for line in game.stderr().splitlines() if said in line)
        lines = [line.split() for line in read(listing).splitlines() if line.startswith("best ")]
        check(len(lines) == 1, f"the best scores after F5: {read(listing)!r}")
        demo = read(os.path.join(data, "tangleburr", lines[0][3]))
        game.key("Escape")  # the next game's title
        end_with_escape(session, game, terminal)
        return line, demo

    board = board_harness.Board(board_binary, "sqlite:" + os.path.join(folder, "board.db"),
                                os.path.join(folder, "board.key")).start()
    address = f"http://127.0.0.1:{board.port}/"
    try:
        line, demo = one_game("kept", ["--board", address, "--player", "ann <b>"],
                              "kept the run as number")
        run_id = int(re.search(r"kept the run as number (\d+)", line).group(1))
        status, run = board.get_json(f"/api/runs/{run_id}")
        check(status == 200, f"GET /api/runs/{run_id}: {status} {run}")
        check(run["demo"] == demo, f"the board keeps another demo: {run['demo']!r} {demo!r}")
        check(run["player"] == "ann <b>", f"the run is the player's: {run['player']!r}")
        demo_file = session.file("board-kept.demo")
        with open(demo_file, "w") as file:
            file.write(demo)
        verified = subprocess.run([session.binary, "--verify", demo_file], capture_output=True,
                                  text=True, timeout=60, stdin=subprocess.DEVNULL)
        check(verified.returncode == 0, f"--verify: {verified.returncode} {verified.stderr}")
        boards = {k: v for k, v in run["verdict"].items() if k != "signature"}
        check(boards == json.loads(verified.stdout),
              f"the board's verdict {boards} is not --verify's {verified.stdout}")
        check(f"board {address}" in read(settings).splitlines() and
              "player ann <b>" in read(settings).splitlines(),
              f"the board and the name are not remembered: {read(settings)!r}")
    finally:
        check(board.stop() == (0, ""), "the board did not stop cleanly")

    # The remembered board, now down: the run stays in the best scores.
    line, _ = one_game("down", [], "the run was not sent to the board at " + address)
    check("it stays in the best scores" in line, f"what was said: {line!r}")

    refusing = board_harness.Board(board_binary, "sqlite:" + os.path.join(folder, "other.db"),
                                   os.path.join(folder, "board.key"), ["--max-ticks", "5"]).start()
    try:
        line, _ = one_game("refused", ["--board", f"http://127.0.0.1:{refusing.port}"],
                           "refused the run (422)")
        check("it stays in the best scores" in line, f"what was said: {line!r}")
        check(refusing.runs() == [], "the refusing board keeps a run")
    finally:
        check(refusing.stop() == (0, ""), "the refusing board did not stop cleanly")


def files_not_regular(faults):
    """A FIFO in place of the best scores' list and of user-dirs.dirs holds nothing up, where
    writing or opening it would wait for a reader: the game's end says in one line that its score
    is not kept, F12 saves its picture in ~/Pictures as if there were no user-dirs.dirs, and
    Escape ends the run at once; both are FIFOs still."""
    from faults_test import PtyTrace  # noqa: PLC0415
    session = faults.session
    data = session.file("fifo-data")
    home = session.file("fifo-home")
    config = session.file("fifo-config")
    listing = os.path.join(data, "tangleburr", "best-scores")
    user_dirs = os.path.join(config, "user-dirs.dirs")
    os.makedirs(os.path.dirname(listing))
    os.makedirs(os.path.join(config, "tangleburr"))
    os.makedirs(home)
    with open(os.path.join(config, "tangleburr", "settings"), "w") as file:
        file.write("# nothing remembered\n")
    os.mkfifo(listing)
    os.mkfifo(user_dirs)
    environment = dict(os.environ, XDG_DATA_HOME=data, HOME=home)
    environment.pop("XDG_PICTURES_DIR", None)
    terminal = PtyTrace()
    faults.terminals.append(terminal)
    # At this time of day the snake, going straight on, eats the food and then meets the wall.
    game = session.start(["--pace", "60", "--time-of-day", "14", "--trace", "-"],
                         stdout=terminal.slave, env=environment, config=config)
    terminal.started()
    layout = session.open_title(game)
    session.start_play(game, layout)
    live.wait_until(lambda: "cannot keep the best score" in game.stderr() or not game.running(),
                    "the line that the best score is not kept")
    check(game.running(), f"the game ended at the game's end: {game.stderr()!r}")
    said = [line for line in game.stderr().splitlines() if "best-scores" in line]
    check(len(said) == 1 and "not a regular file" in said[0], f"what was said: {said!r}")
    pictures = os.path.join(home, "Pictures")
    game.key("F12")
    live.wait_until(lambda: (os.path.isdir(pictures) and os.listdir(pictures))
                    or not game.running(), "the screenshot in ~/Pictures")
    check(game.running(), f"the game ended at F12: {game.stderr()!r}")
    game.key("Escape")  # the next game's title
    end_with_escape(session, game, terminal)
    check(stat.S_ISFIFO(os.stat(listing).st_mode) and stat.S_ISFIFO(os.stat(user_dirs).st_mode),
          "a FIFO was replaced")
    demos = [name for name in os.listdir(os.path.dirname(listing)) if name.endswith(".demo")]
    check(not demos, f"demos kept beside a list that is not kept: {demos}")


def settings_of_two_windows(faults):
    """Two windows at once, on one settings file: the pace that the second one set with the pace
    keys stays when the first, opened before it and closed after it, writes its size; and the
    file's other settings stay too."""
    session = faults.session
    config = session.file("two-config")
    os.makedirs(os.path.join(config, "tangleburr"))
    with open(os.path.join(config, "tangleburr", "settings"), "w") as file:
        file.write("scaling integer\nfuture-setting 3\n")
    first = session.start(COMMON + ["--scale", "2"], config=config)
    session.open_title(first)

    second = session.start(COMMON + ["--scale", "3"], config=config)

    def second_window():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^TANGLEBURR$"],
                               env=second._xenv(), capture_output=True, text=True, timeout=10)
        others = [int(i) for i in found.stdout.split() if int(i) != first.window]
        second.window = others[0] if others else None
        return second.window is not None or not second.running()

    live.wait_until(second_window, "the second window")
    check(second.running(), f"the second window ended at once: {second.stderr()!r}")
    session.open_title(second)  # which gives it the keyboard
    second.key("ctrl+equal", "ctrl+equal", "ctrl+equal")  # 70, 80, 90
    session.x11.request_close(second.window)  # which the window takes after the keys
    check(second.wait() == 0, f"closing the second gave {second.process.returncode}")
    lines = settings_text(config).splitlines()
    check("pace 90" in lines, f"the second window kept no pace: {lines!r}")
    session.x11.request_close(first.window)
    check(first.wait() == 0, f"closing the first gave {first.process.returncode}")
    lines = settings_text(config).splitlines()
    for line in ("pace 90", "window 640 480", "scaling integer", "future-setting 3"):
        check(line in lines, f"{line!r} is not in the settings after both: {lines!r}")


def calm_colours(faults):
    """Calm colours, by --calm and by 'calm yes' in the settings file: the window holds each lit
    pixel's colour while it stays lit, so at the run's end it differs from the screen only where
    the screen and the window are both lit (the snake, which took new colours every tick), while
    the trace and the screenshot are the headless replay's byte for byte."""
    session = faults.session
    demo = session.file("calm.demo")
    with open(demo, "w") as file:
        file.write(ESCAPED)
    config = session.file("calm-config")
    os.makedirs(os.path.join(config, "tangleburr"))
    with open(os.path.join(config, "tangleburr", "settings"), "w") as file:
        file.write("calm yes\n")
    status, replayed, error = live.headless_run(session.binary, ESCAPED, session.scratch.name,
                                                "--screenshot", session.file("headless.png"))
    check(status == 0, f"the headless replay: {status} {error}")
    for way, arguments, options in (("--calm", ["--calm"], {}),
                                    ("the settings file", [], {"config": config})):
        screenshot = session.file(f"calm-{len(options)}.png")
        game, terminal = faults.start(["--playback", demo, "--screenshot", screenshot] +
                                      arguments, **options)
        window = game.find_window()
        layout = live.Layout(*session.x11.size(window))
        height = layout.window[1]
        band = height * 17 // 20  # the viewer's band at the bottom
        live.wait_until(lambda: len(terminal.ticks()) >= 149, "the run's end")
        check(still_waiting(game, terminal, 0.5), "the window did not stay at the run's end")
        pixels, palette = live.read_indexed_png(session.file("headless.png"))

        def calm_faults():
            """What the window at the run's end shows unlike calm colours of the final screen."""
            wrong = live.window_differences(session.x11, window, layout, pixels, palette)
            if wrong and isinstance(wrong[0], str):
                return wrong
            wrong = [(x, y, seen) for x, y, seen, _ in wrong if y < band]
            if len(wrong) <= 10:
                return [f"{way}: the window shows the screen's flickering colours"]
            unlit = [(x, y) for x, y, seen in wrong if seen == (0, 0, 0)]
            return [f"{way}: calm colours left black where the screen is lit: {unlit[:5]}"
                    ] if unlit else []

        wrong = live.until_no_faults(calm_faults)
        check(not wrong, f"{wrong}")
        game.key("Escape")
        check(game.wait() == 0, f"{way}: Escape at the run's end gave {game.process.returncode}")
        check(replayed == terminal.finish(), f"{way}: the trace is not the headless replay's")
        check(read_bytes(screenshot) == read_bytes(session.file("headless.png")),
              f"{way}: the screenshot is not the headless replay's")


PACE_CODES = {12, 13, 74, 78}  # - and =, keypad - and +


def pace_keys(faults):
    """Ctrl+= and Ctrl+- change the pace while playing, a step at a time, and while paused,
    where they (and their Ctrl) do not end the pause; neither key reaches the game or its demo,
    which replays to the live trace."""
    session = faults.session
    record = session.file("paced.demo")
    config = session.file("config")
    os.makedirs(os.path.join(config, "tangleburr"))
    game, terminal = faults.start(["--record", record], config=config)
    layout = session.open_title(game)
    session.start_play(game, layout)
    wait_for_ticks(game, terminal, 5, "the first ticks")
    # Paused, the pace keys (Ctrl with them) change the pace but do not end the pause.
    game.key("Pause")
    live.wait_until(lambda: window_name(game) == PAUSED_TITLE, "the title to say paused")
    held = len(terminal.ticks())
    game.key("ctrl+minus", "ctrl+equal", "ctrl+KP_Add", "ctrl+KP_Subtract")  # 50, 60, 70, 60
    check(ticks_hold_still(game, terminal) and window_name(game) == PAUSED_TITLE,
          "a pace key ended the pause")
    game.key("a")
    wait_for_ticks(game, terminal, held + 10, "ticks after the pause")

    def rate(seconds=1.0):
        before = len(terminal.ticks())
        time.sleep(seconds)
        return (len(terminal.ticks()) - before) / seconds

    # A busy machine may slow the game, never speed it up: a pace is seen to hold only from
    # above (the steps up are seen in the demo's record of the pace, below).
    check(rate() < 65, "not at the pace of 60 at first")
    game.key("ctrl+equal", "ctrl+equal", "ctrl+equal")  # 70, 80, 90
    wait_for_ticks(game, terminal, len(terminal.ticks()) + 20, "ticks at the faster pace")
    game.key("ctrl+minus", "ctrl+minus", "ctrl+minus", "ctrl+minus", "ctrl+KP_Subtract")
    live.wait_until(lambda: rate(0.5) < 52, "a slower pace")  # 50
    live_trace = end_with_escape(session, game, terminal)
    codes = {t[1] for t in live.parse_ticks(live_trace)}
    check(not codes & (PACE_CODES | {c + 128 for c in PACE_CODES}),
          f"a tick read a pace key: {sorted(codes)}")
    recorded = {int(line.split()[2]) for line in read(record).splitlines()
                if line.startswith("key ")}
    check(not recorded & (PACE_CODES | {c + 128 for c in PACE_CODES}),
          f"the demo holds a pace key: {sorted(recorded)}")
    sent = [int(line.split()[2]) for line in read(record).splitlines() if line.startswith("key ")]
    pause = [225, 29, 69, 225, 157, 197]
    after = next(i + 6 for i in range(len(sent)) if sent[i:i + 6] == pause)
    check(sent[after] == 30, f"after the Pause key the demo holds {sent[after:after + 4]}, not A")
    check_demo_replays(session, record, live_trace)
    played = [line for line in read(record).splitlines() if line.startswith("# played pace ")]
    check(played[:1] == ["# played pace 60"] and played[-1].startswith("# played pace 50 from ")
          and any(line.startswith("# played pace 90 from ") for line in played),
          f"the demo's record of the pace: {played}")
    check("pace 50" in settings_text(config).splitlines(),
          f"the pace set is not remembered: {settings_text(config)!r}")

    # Without --pace the remembered pace holds: the watched demo plays at most 50 ticks a second,
    # not 60 (a busy machine may fall short of a pace, never go above it).
    demo = session.file("watched.demo")
    with open(demo, "w") as file:
        file.write(WATCHED)
    from faults_test import PtyTrace  # noqa: PLC0415
    terminal = PtyTrace()
    faults.terminals.append(terminal)
    watched = session.start(["--playback", demo, "--trace", "-"], stdout=terminal.slave,
                            config=config)
    terminal.started()
    watched.find_window()
    # From tick 5: before tick 1 the viewer holds the title screen for a second.
    wait_for_ticks(watched, terminal, 5, "the first ticks")
    seen = []

    def watched_rate(seconds=1.0):
        before = len(terminal.ticks())
        time.sleep(seconds)
        seen.append((len(terminal.ticks()) - before) / seconds)
        return seen[-1]

    check(watched_rate() <= 55, f"ticks a second watched at the remembered pace of 50: {seen}")


F1_CODES = {59, 59 + 128}


def help_and_hint(faults):
    """The title says "press a key to play · F1 help" at first; F1 shows the help and the game
    stands still while it is shown (on the title screen and in play); the key press that closes
    it does not reach the game; PAUSED is said over the picture while Pause freezes it; F1 is in
    no trace and no demo, which replays to the live trace."""
    session = faults.session
    record = session.file("helped.demo")
    game, terminal = faults.start(["--record", record])
    layout = session.open_title(game)
    height = layout.window[1]
    bottom = (height * 17 // 20, height)
    check(white_in_rows(session.x11.grab(game.window), *bottom) > 100, "no hint on the title")
    game.key("F1")
    live.wait_until(lambda: white_in_rows(session.x11.grab(game.window), 0, height) > 1500,
                    "the help over the title")
    check(white_in_rows(session.x11.grab(game.window), *bottom) == 0,
          "the hint is still there with the help")
    game.key_down("space")  # closes the help only: the title stays
    time.sleep(0.2)
    game.key_up("space")
    live.wait_until(lambda: white_in_rows(session.x11.grab(game.window), 0, height) == 0,
                    "nothing said over the title once the help is closed")
    check(live.title_shown(session.x11, game.window, layout) and not terminal.ticks(),
          "the key that closed the help started the game")
    session.start_play(game, layout)
    wait_for_ticks(game, terminal, 10, "the first ticks")
    game.key("F1")
    live.wait_until(lambda: white_in_rows(session.x11.grab(game.window), 0, height) > 1500,
                    "the help over the play")
    check(ticks_hold_still(game, terminal), "the game ran on under the help")
    game.key_down("Down")  # closes the help; the snake does not turn
    time.sleep(0.1)
    game.key_up("Down")
    time.sleep(0.2)
    game.key("Pause")
    live.wait_until(lambda: white_in_rows(session.x11.grab(game.window), *bottom) > 100,
                    "PAUSED over the picture, below the playfield")
    check(ticks_hold_still(game, terminal), "the game ran on after Pause")
    game.key("Right")
    live_trace = end_with_escape(session, game, terminal)
    codes = [t[1] for t in live.parse_ticks(live_trace)]
    check(not set(codes) & F1_CODES, f"a tick read F1: {sorted(set(codes))}")
    check(80 not in codes, "the key that closed the help reached the game")
    recorded = {int(line.split()[2]) for line in read(record).splitlines()
                if line.startswith("key ")}
    check(not recorded & F1_CODES, f"the demo holds F1: {sorted(recorded)}")
    check_demo_replays(session, record, live_trace)


def framed_rect(x11, window):
    """(x, y, width, height) of the window with its frame, and the frame (left, right, top,
    bottom); None while the window is not where it will be."""
    origin, size = x11.origin(window), x11.size(window)
    if origin is None or size is None:
        return None
    frame = x11.cardinals(window, "_NET_FRAME_EXTENTS") or [0, 0, 0, 0]
    left, right, top, bottom = frame[:4]
    return ((origin[0] - left, origin[1] - top, size[0] + left + right, size[1] + top + bottom),
            (left, right, top, bottom))


def check_inside_and_centred(x11, game, screen, centred=True):
    rect, frame = framed_rect(x11, game.window)
    x, y, width, height = rect
    check(x >= 0 and y >= 0 and x + width <= screen[0] and y + height <= screen[1],
          f"the window with its frame {frame} at {rect} is not all on the {screen} screen")
    if centred:
        gaps = (x, screen[0] - x - width, y, screen[1] - y - height)
        check(abs(gaps[0] - gaps[1]) <= 1 and abs(gaps[2] - gaps[3]) <= 1,
              f"the window with its frame {frame} at {rect} is not centred: gaps "
              f"(left, right, top, bottom) {gaps}")
    return rect


def settled(x11, game):
    """The window's place once it stops moving (a window manager takes a moment): the same in
    two reads in a row."""
    seen = [None]

    def unmoved():
        now = framed_rect(x11, game.window)
        moved = now is None or now != seen[0]
        seen[0] = now
        return not moved and now

    return live.wait_until(unmoved, "the window to stop moving", interval=0.05)


def placement(faults):
    """With a window manager (openbox) and without: the whole window, frame included, opens
    centred on the screen; a remembered size larger than the screen is lowered with one line
    and the window stays on the screen; the place is remembered and restored while it is on
    the screen, and centred again when it is not."""
    screen = (1024, 768)
    for managed in (True, False):
        with live.Xvfb(f"{screen[0]}x{screen[1]}x24") as xvfb, contextlib.ExitStack() as stack:
            if managed:
                # Started with the game, as a session starts both: the game asks for the
                # frame before openbox is ready to answer.
                stack.enter_context(live.window_manager(xvfb.display, just_started=True))
            x11 = live.X11(xvfb.display)
            stack.callback(x11.close)
            what = "with openbox" if managed else "without a window manager"
            config = faults.session.file(f"config-{managed}")
            os.makedirs(os.path.join(config, "tangleburr"))

            def run(expect_note=False, centred=True, move_to=None):
                game = live.LiveGame(faults.session.binary, xvfb.display, COMMON, config=config)
                try:
                    game.find_window()
                    settled(x11, game)
                    rect = check_inside_and_centred(x11, game, screen, centred)
                    said = [line for line in game.stderr().splitlines()
                            if line.startswith("tangleburr:")]
                    if expect_note:
                        check(len(said) == 1 and "does not fit" in said[0],
                              f"{what}: the lowered size said {said!r}")
                    else:
                        check(not said, f"{what}: the run said {said!r}")
                    if move_to:
                        game.xdotool("windowmove", str(game.window), *map(str, move_to))
                        live.wait_until(lambda: x11.origin(game.window)[0] != rect[0] + 1
                                        or not managed, "the window to move")
                        settled(x11, game)
                    inside = x11.origin(game.window)
                    x11.request_close(game.window)
                    check(game.wait() == 0, f"{what}: closing gave {game.process.returncode}")
                    return rect, inside
                finally:
                    game.stop()

            with open(os.path.join(config, "tangleburr", "settings"), "w") as file:
                file.write("window 1280 960\n")
            rect, _ = run(expect_note=True)
            check(rect[3] >= 700, f"{what}: the lowered window {rect} is smaller than need be")
            with open(os.path.join(config, "tangleburr", "settings"), "w") as file:
                file.write("window 640 480\n")
            _, moved = run(move_to=(40, 60))
            check("position" in settings_text(config),
                  f"{what}: no place remembered: {settings_text(config)!r}")
            _, restored = run(centred=False)
            check(restored == moved, f"{what}: the window left at {moved} came back at {restored}")
            text = settings_text(config)
            with open(os.path.join(config, "tangleburr", "settings"), "w") as file:
                file.write("".join(line + "\n" for line in text.splitlines()
                                   if not line.startswith("position")) + "position 5000 10\n")
            run()  # off the screen: centred


def work_area(faults):
    """On a 1366x768 screen with openbox the window opens at 960x720, the largest that fits
    with its frame, and may grow no larger than that room; F11 covers the screen and comes back
    to that size."""
    screen = (1366, 768)
    with live.Xvfb(f"{screen[0]}x{screen[1]}x24") as xvfb, \
            live.window_manager(xvfb.display), contextlib.closing(live.X11(xvfb.display)) as x11:
        game = live.LiveGame(faults.session.binary, xvfb.display, COMMON)
        try:
            game.find_window()
            settled(x11, game)
            check(x11.size(game.window) == (960, 720),
                  f"the default window is {x11.size(game.window)}, not 960x720")
            rect = check_inside_and_centred(x11, game, screen)
            _, frame = framed_rect(x11, game.window)
            hints = x11.cardinals(game.window, "WM_NORMAL_HINTS")
            room = [screen[0] - frame[0] - frame[1], screen[1] - frame[2] - frame[3]]
            check(hints is not None and hints[7:9] == room,
                  f"the largest size asked for is {hints and hints[7:9]}, not the room {room}")
            game.key("F11")
            live.wait_until(lambda: x11.size(game.window) == screen, "the full screen")
            game.key("F11")
            live.wait_until(lambda: x11.size(game.window) == (960, 720), "the window again")
            live.wait_until(lambda: (framed_rect(x11, game.window) or [None])[0] == rect,
                            "the window back where it was")
            x11.request_close(game.window)
            check(game.wait() == 0, f"closing gave {game.process.returncode}")
        finally:
            game.stop()


def scaling_modes(faults):
    """--scaling fit, integer and square show the game's screen pixel for pixel: integer in
    whole steps without a blended pixel (5 x 6 at 1600x1200), fit and square with blends only
    on the edges between two pixels; the choice is remembered."""
    session = faults.session
    pixels, palette = headless_title_screen(session)
    config = session.file("config")
    os.makedirs(os.path.join(config, "tangleburr"))
    with live.Xvfb("1920x1200x24") as xvfb:
        x11 = live.X11(xvfb.display)
        try:
            for scaling, size in (("integer", (1600, 1200)), ("integer", (1280, 960)),
                                  ("integer", (640, 480)), ("square", (1280, 960)),
                                  ("square", (700, 600)), ("fit", (1000, 700))):
                what = f"--scaling {scaling} at {size[0]}x{size[1]}"
                game = live.LiveGame(session.binary, xvfb.display,
                                     COMMON + ["--scaling", scaling], config=config)
                try:
                    window = game.find_window()
                    game.xdotool("windowmove", str(window), "0", "0")
                    game.xdotool("windowsize", str(window), str(size[0]), str(size[1]))
                    live.wait_until(lambda: x11.size(window) == size, f"{what}: the size")
                    layout = live.Layout(*size, scaling=scaling)
                    live.wait_until(lambda: live.title_shown(x11, window, layout), "the title")
                    game.clear_overlay()
                    if scaling == "integer":
                        across, down = layout.width // 320, layout.height // 200
                        check((across * 320, down * 200) == (layout.width, layout.height),
                              f"{what}: not whole steps")

                        def differences():
                            picture = x11.grab(window)
                            if picture is None:
                                return ["the window is gone"]
                            wrong = []
                            for wy in range(size[1]):
                                for wx in range(size[0]):
                                    px, py = wx - layout.left, wy - layout.top
                                    if 0 <= px < layout.width and 0 <= py < layout.height:
                                        expected = palette[pixels[(py // down) * 320 +
                                                                  px // across]]
                                    else:
                                        expected = live.BLACK
                                    if picture.rgb(wx, wy) != expected:
                                        wrong.append((wx, wy, picture.rgb(wx, wy), expected))
                                        if len(wrong) > 5:
                                            return wrong
                            return wrong

                        wrong = live.until_no_faults(differences)
                        check(not wrong, f"{what}: pixels not the screen's (x, y, seen, "
                              f"expected): {wrong}")
                    else:
                        wrong = live.until_no_faults(lambda: live.window_differences(
                            x11, window, layout, pixels, palette))
                        check(not wrong, f"{what}: {len(wrong)} pixels differ from the screen, "
                              f"first ones: {wrong[:5]}")
                    x11.request_close(window)
                    check(game.wait() == 0, f"{what}: closing")
                    check(f"scaling {scaling}" in settings_text(config),
                          f"{what}: not remembered: {settings_text(config)!r}")
                finally:
                    game.stop()
        finally:
            x11.close()


def gamepad_in_window(faults, variable="TANGLEBURR_WINDOW_GAMEPAD_TEST"):
    """The window host with SDL's virtual joystick (tests/live/window_gamepad_test.cpp, named by
    TANGLEBURR_WINDOW_GAMEPAD_TEST), in this X server."""
    program = os.environ.get(variable)
    check(program and os.access(program, os.X_OK), f"{variable} names no test program")
    environment = dict(os.environ, DISPLAY=faults.session.xvfb.display)
    environment.pop("WAYLAND_DISPLAY", None)
    environment["SDL_RENDER_DRIVER"] = "software"
    # As for the game: what system libraries keep at exit is no leak of the program's.
    suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
    environment["LSAN_OPTIONS"] = ":".join(
        part for part in (environment.get("LSAN_OPTIONS"), f"suppressions={suppressions}") if part)
    result = subprocess.run([program], env=environment, capture_output=True, text=True,
                            timeout=60, stdin=subprocess.DEVNULL)
    check(result.returncode == 0, f"the window's controller test failed:\n{result.stdout[-3000:]}"
          f"{result.stderr[-2000:]}")


def controls_in_window(faults):
    """The player's controls in the window (tests/live/window_controls_test.cpp, named by
    TANGLEBURR_WINDOW_CONTROLS_TEST): a controller alone, two keys, one switch, in this X server."""
    gamepad_in_window(faults, "TANGLEBURR_WINDOW_CONTROLS_TEST")


CASES = {
    "pause_key": pause_key,
    "focus_freeze": focus_freeze,
    "catch_taps": catch_taps,
    "window_limits": window_limits,
    "work_area": work_area,
    "title_stretched": title_stretched,
    "remembered_settings": remembered_settings,
    "watching": watching,
    "take_over": take_over,
    "signals_while_watching": signals_while_watching,
    "settings_not_kept": settings_not_kept,
    "overlays_off_the_screen": overlays_off_the_screen,
    "tick_zero": tick_zero,
    "calm_colours": calm_colours,
    "best_scores": best_scores,
    "board_submit": board_submit,
    "files_not_regular": files_not_regular,
    "settings_of_two_windows": settings_of_two_windows,
    "pace_keys": pace_keys,
    "help_and_hint": help_and_hint,
    "placement": placement,
    "scaling_modes": scaling_modes,
    "screenshot_key": screenshot_key,
    "long_first_pass": long_first_pass,
    "gamepad_in_window": gamepad_in_window,
    "controls_in_window": controls_in_window,
}


def main():
    return run_cli(__doc__.splitlines()[0], CASES, fixture=Faults)


if __name__ == "__main__":
    sys.exit(main())
