#!/usr/bin/env python3
"""The structure check against planted faults: a scratch copy of the tree's
sources gets one break of each rule, and the check must name each with its
file, line and rule (and fail).

    check_structure_test.py SOURCE_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../.."))
EXTENSIONS = (".h", ".hpp", ".cpp", ".cc", ".inc")
EXTRA = ("tools/check-structure.sh", "tools/structure-allow.txt")


def copy_tree(to):
    listed = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z"], capture_output=True, check=True).stdout
    for path in listed.decode().split("\0"):
        if not path or not (path.endswith(EXTENSIONS) or os.path.basename(path) == "CMakeLists.txt" or path in EXTRA):
            continue
        src = os.path.join(SOURCE, path)
        if not os.path.isfile(src):
            continue
        dst = os.path.join(to, path)
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        shutil.copyfile(src, dst)


def write(root, path, lines):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write("\n".join(lines) + "\n")


def line_of(root, path, pattern):
    with open(os.path.join(root, path)) as f:
        for number, text in enumerate(f, 1):
            if re.search(pattern, text):
                return number
    raise AssertionError(f"{path} has no line matching {pattern}")


def plant(root):
    """Plants the faults; answers (path, line, rule) for each."""
    expected = []
    # include-cycle: two headers that include each other; the walk closes
    # the cycle at the second one's include.
    write(root, "foundation/zz_cycle_a.h", ["#pragma once", '#include "foundation/zz_cycle_b.h"'])
    write(root, "foundation/zz_cycle_b.h", ["#pragma once", '#include "foundation/zz_cycle_a.h"'])
    expected.append(("foundation/zz_cycle_b.h", 2, "include-cycle"))
    # internal-include, and layer: the mesh toolbox reaching into the
    # render API.
    write(root, "mesh/toolbox/zz_planted.cpp", [
        "// planted",
        '#include "formats/png_internal.h"',
        '#include "render/api/api.h"',
    ])
    expected.append(("mesh/toolbox/zz_planted.cpp", 2, "internal-include"))
    expected.append(("mesh/toolbox/zz_planted.cpp", 3, "layer"))
    # setparams-literal and reserved-number in a scene source.
    write(root, "scene/zz_planted.cpp", [
        "void planted() {",
        "  Render.SetParams(3, 1);",
        "  Render.SetTexture(1023);",
        "}",
    ])
    expected.append(("scene/zz_planted.cpp", 2, "setparams-literal"))
    expected.append(("scene/zz_planted.cpp", 3, "reserved-number"))
    # stderr-print, each way a library can reach the console, in effects/.
    write(root, "effects/zz_planted.cpp", [
        "#include <cstdio>",
        "#include <iostream>",
        "void planted() {",
        '  fprintf(stderr, "a\\n");',
        '  std::fputs("b\\n", stderr);',
        '  std::cerr << "c\\n";',
        '  printf("d\\n");',
        "}",
    ])
    for line in (4, 5, 6, 7):
        expected.append(("effects/zz_planted.cpp", line, "stderr-print"))
    # bare-skip in a test.
    write(root, "tests/foundation/zz_planted_test.cpp", [
        "#include <gtest/gtest.h>",
        'TEST(Planted, Skips) { GTEST_SKIP() << "planted"; }',
    ])
    expected.append(("tests/foundation/zz_planted_test.cpp", 2, "bare-skip"))
    # folder-order: platform/gl listed after platform/linux, which links it.
    cmake = os.path.join(root, "CMakeLists.txt")
    text = open(cmake).read()
    swapped = re.sub(r"\n(\s*)platform/gl\n(\s*)platform/linux\n", r"\n\1platform/linux\n\2platform/gl\n", text)
    assert swapped != text, "the root CMakeLists.txt lists platform/gl before platform/linux no more"
    open(cmake, "w").write(swapped)
    expected.append(("platform/linux/CMakeLists.txt", line_of(root, "platform/linux/CMakeLists.txt", r"\bplatform_gl\b"),
                     "folder-order"))
    return expected


def main():
    scratch = tempfile.mkdtemp(prefix="check-structure-")
    try:
        copy_tree(scratch)
        expected = plant(scratch)
        subprocess.run(["git", "init", "-q", scratch], check=True)
        subprocess.run(["git", "-C", scratch, "add", "-A"], check=True)
        run = subprocess.run(["bash", os.path.join(scratch, "tools/check-structure.sh")], capture_output=True, text=True)
        reported = set()
        for line in run.stdout.splitlines():
            m = re.match(r"^([^:]+):(\d+): ([a-z-]+): ", line)
            if m:
                reported.add((m.group(1), int(m.group(2)), m.group(3)))
        missed = [e for e in expected if e not in reported]
        for path, line, rule in missed:
            print(f"not caught: {path}:{line}: {rule}")
        if run.returncode == 0:
            print("the check passed a tree with planted faults")
        if missed or run.returncode == 0:
            print("--- the check said:\n" + run.stdout + run.stderr)
            return 1
        print(f"all {len(expected)} planted faults caught")
        return 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
