#!/usr/bin/env python3
"""Runs a command in a private Xvfb on a free display of TANGLEBURR_DISPLAYS (live_x11.Xvfb),
as xvfb-run would but without its race for the first free display; ends the server after it.

    in_xvfb.py [--screen WxHxD] COMMAND [ARGUMENT]...

Exits with the command's status; 1 when no server could be started.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import live_x11 as live  # noqa: E402


def main(arguments):
    screen = "1280x1024x24"
    if arguments[:1] == ["--screen"]:
        screen, arguments = arguments[1], arguments[2:]
    if not arguments:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        xvfb = live.Xvfb(screen)
    except live.HarnessError as error:
        print(f"in_xvfb.py: {error}", file=sys.stderr)
        return 1
    with xvfb:
        environment = dict(os.environ, DISPLAY=xvfb.display)
        environment.pop("WAYLAND_DISPLAY", None)
        return subprocess.call(arguments, env=environment)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
