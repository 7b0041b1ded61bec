#!/usr/bin/env python3
"""tools/check_format.sh's fences on small trees of their own: an include up or across the
layers, a folder with no place in them, and a POSIX or Win32 call outside its room are refused,
naming the file; what only looks like one (a member of that name, a comment) is not.

    check_format_test.py SOURCE_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

# Each case: the files of a tree (besides a clean base) and the file that the check names, or
# None when the tree passes.
BASE = {
    "src/services/host.h": "#pragma once\n",
    "src/game/game.h": '#pragma once\n#include "services/host.h"\n',
    "src/hosts/window/window_host.cpp": '#include "game/game.h"\n',
}
CASES = [
    ("the layers kept", {}, None),
    ("an include up a layer", {"src/game/drawing.cpp": '#include "hosts/window/window_host.h"\n'},
     "src/game/drawing.cpp"),
    ("an include across to a host beside it",
     {"src/hosts/page/page.cpp": '#include "hosts/window/window_host.h"\n'}, "src/hosts/page/page.cpp"),
    ("a folder with no place in the layers", {"src/gadgets/gadget.cpp": '#include "game/game.h"\n'},
     "src/gadgets/gadget.cpp"),
    ("a POSIX call outside its room",
     {"src/app/clock.cpp": "#include <ctime>\nvoid f() {\n  timespec t{};\n  clock_gettime(0, &t);\n}\n"},
     "src/app/clock.cpp"),
    ("a Win32 call outside its room", {"src/app/close.cpp": "void f(void* h) { CloseHandle(h); }\n"},
     "src/app/close.cpp"),
    ("a POSIX call in its room", {"src/platform/posix/clock.cpp": "void f() { ::fsync(3); }\n"}, None),
    ("a member named as a call, and a call in a comment",
     {"src/app/queue.cpp": "struct Q {\n  int poll();\n};\n// fsync(2) is the room's.\n"
                           "int f(Q& q) { return q.poll(); }\n"}, None),
]


def run_case(source, files):
    with tempfile.TemporaryDirectory() as tree:
        for folder in ("tools", "tests", "bench", "fuzz"):
            os.makedirs(os.path.join(tree, folder))
        shutil.copy(os.path.join(source, "tools", "check_format.sh"), os.path.join(tree, "tools"))
        shutil.copy(os.path.join(source, ".clang-format"), tree)
        for name, text in {**BASE, **files}.items():
            path = os.path.join(tree, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as file:
                file.write(text)
        # No .git in the tree: the script lists the files itself. Only the fences are tried
        # here, so the files are formatted first.
        subprocess.run(["sh", "tools/check_format.sh", "--fix"], cwd=tree, capture_output=True,
                       env={**os.environ, "GIT_DIR": os.path.join(tree, "no-git")})
        result = subprocess.run(["sh", "tools/check_format.sh"], cwd=tree, capture_output=True,
                                text=True, env={**os.environ, "GIT_DIR": os.path.join(tree, "no-git")})
        return result.returncode, result.stdout + result.stderr


def main():
    source = sys.argv[1]
    if shutil.which(os.environ.get("CLANG_FORMAT", "clang-format")) is None:
        print("skipped: clang-format is not installed")
        return 77
    failures = []
    for name, files, named in CASES:
        status, output = run_case(source, files)
        if named is None and status != 0:
            failures.append(f"{name}: refused\n{output}")
        elif named is not None and (status == 0 or named not in output):
            failures.append(f"{name}: status {status}, expected {named} named\n{output}")
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
