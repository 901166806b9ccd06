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
        '  write(2, "e\\n", 2);',
        '  dprintf(1, "f\\n");',
        '  perror("g");',
        "}",
    ])
    for line in (4, 5, 6, 7, 8, 9, 10):
        expected.append(("effects/zz_planted.cpp", line, "stderr-print"))
    # include-form: a project header in angle brackets.
    write(root, "effects/zz_angle.cpp", ["#include <foundation/log.h>"])
    expected.append(("effects/zz_angle.cpp", 1, "include-form"))
    # reserved-number in hex, and with the texture word on another line of
    # the statement.
    write(root, "scene/zz_reserved.cpp", [
        "void planted() {",
        "  Render.SetTexture(0x3FF);",
        "  Render.SetTexture(",
        "      1022);",
        "}",
    ])
    expected.append(("scene/zz_reserved.cpp", 2, "reserved-number"))
    expected.append(("scene/zz_reserved.cpp", 4, "reserved-number"))
    # named-value: the sun's -666 and pi written out.
    write(root, "scene/zz_named.cpp", [
        "void planted(float b) {",
        "  int light = -666;",
        "  float a = b * 3.1415927f;",
        "}",
    ])
    expected.append(("scene/zz_named.cpp", 2, "named-value"))
    expected.append(("scene/zz_named.cpp", 3, "named-value"))
    # layer within a tier: scene/lighting, listed before scene/draw, includes
    # one of its headers.
    write(root, "scene/lighting/zz_planted.cpp", ['#include "scene/draw/draw.h"'])
    expected.append(("scene/lighting/zz_planted.cpp", 1, "layer"))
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
    # layer by the links: the effects library linking the scene, of a
    # higher tier.
    effects = os.path.join(root, "effects/CMakeLists.txt")
    text = open(effects).read()
    linked = re.sub(r"(\n\s*LIBS\b)", r"\1\n    scene\n   ", text, count=1)
    assert linked != text, "effects/CMakeLists.txt has no qor_library(effects ... LIBS ...)"
    open(effects, "w").write(linked)
    expected.append(("effects/CMakeLists.txt", line_of(root, "effects/CMakeLists.txt", r"^    scene$"), "layer"))
    # folder-order: a link of the net library beside its qor_library.
    with open(os.path.join(root, "net/CMakeLists.txt"), "a") as f:
        f.write("target_link_libraries(net PUBLIC planted)\n")
    expected.append(("net/CMakeLists.txt", line_of(root, "net/CMakeLists.txt", r"target_link_libraries\(net"),
                     "folder-order"))
    return expected


def plant_links(root):
    """Static libraries in a scratch build folder where foundation needs a
    function only mesh, a higher tier, defines; answers the expected place,
    or None when no C compiler is there to make them."""
    build = os.path.join(root, "build")
    pieces = {"foundation": "int zz_planted_up(void); int zz_low(void) { return zz_planted_up(); }\n",
              "mesh": "int zz_planted_up(void) { return 1; }\n"}
    for folder, source in pieces.items():
        out = os.path.join(build, folder)
        os.makedirs(out, exist_ok=True)
        c = os.path.join(out, "zz.c")
        open(c, "w").write(source)
        obj = os.path.join(out, "zz.o")
        if subprocess.run(["cc", "-c", c, "-o", obj]).returncode != 0:
            return None
        subprocess.run(["ar", "rcs", os.path.join(out, f"lib{folder}.a"), obj], check=True)
    return ("foundation/CMakeLists.txt", line_of(root, "foundation/CMakeLists.txt", r"qor_library\("), "link-tier")


def reported_places(output):
    reported = set()
    for line in output.splitlines():
        m = re.match(r"^([^:]+):(\d+): ([a-z-]+): ", line)
        if m:
            reported.add((m.group(1), int(m.group(2)), m.group(3)))
    return reported


def main():
    scratch = tempfile.mkdtemp(prefix="check-structure-")
    try:
        copy_tree(scratch)
        expected = plant(scratch)
        subprocess.run(["git", "init", "-q", scratch], check=True)
        subprocess.run(["git", "-C", scratch, "add", "-A"], check=True)
        script = os.path.join(scratch, "tools/check-structure.sh")
        run = subprocess.run(["bash", script], capture_output=True, text=True)
        reported = reported_places(run.stdout)
        missed = [e for e in expected if e not in reported]
        said = run.stdout + run.stderr
        failed = run.returncode == 0
        if failed:
            print("the check passed a tree with planted faults")
        link = plant_links(scratch)
        if link is not None:
            links = subprocess.run(["bash", script, "--links", os.path.join(scratch, "build")], capture_output=True,
                                   text=True)
            expected.append(link)
            if link not in reported_places(links.stdout):
                missed.append(link)
            if links.returncode == 0:
                print("the link check passed libraries with a planted upward need")
                failed = True
            said += links.stdout + links.stderr
        for path, line, rule in missed:
            print(f"not caught: {path}:{line}: {rule}")
        if missed or failed:
            print("--- the check said:\n" + said)
            return 1
        print(f"all {len(expected)} planted faults caught")
        return 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
