#!/usr/bin/env bash
# The tree's structure rules, checked over the sources (run from anywhere;
# it reads the checkout it sits in). Each broken rule prints one line per
# place, "file:line: rule: what", and the script fails when any does:
#   1. no include cycle between files;
#   2. no include of another folder's *_internal.h (a test folder may
#      include those of the folder it tests and of that folder's subfolders);
#   3. no SetParams(<number>, ...): the parameter kinds have names;
#   4. no fprintf(stderr, ...) in a library: libraries write to the log
#      (player/, platform/, tools/ and the test, benchmark and fuzz programs
#      may print, and so may the log's own default sink);
#   5. no bare GTEST_SKIP in a test: QOR_SKIP_OR_FAIL skips, or fails in CI.
# With --only RULE[,RULE...] it checks those rules alone (include-cycle,
# internal-include, setparams-literal, stderr-print, bare-skip).
set -euo pipefail
cd "$(dirname "$0")/.."

exec python3 - "$@" <<'PY'
import os
import re
import sys

SOURCE_DIRS = ["animation", "editor", "formats", "foundation", "mesh", "net", "physics", "platform", "player",
               "render", "scene", "script", "sound", "ui", "tools", "tests", "bench", "fuzz"]
EXTENSIONS = (".h", ".hpp", ".cpp", ".cc", ".inc")
PROGRAMS = ("player/", "platform/", "tools/", "tests/", "bench/", "fuzz/")
LOG_SINK = "foundation/log.cpp"

files = []
for top in SOURCE_DIRS:
    for root, dirs, names in os.walk(top):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for n in sorted(names):
            if n.endswith(EXTENSIONS):
                files.append(os.path.join(root, n))
known = set(files)

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SET_PARAMS = re.compile(r'\bSetParams\s*\(\s*[-+]?\s*[0-9]')
FPRINTF = re.compile(r'\bfprintf\s*\(\s*stderr\b')
SKIP = re.compile(r'\bGTEST_SKIP\s*\(')

RULES = ("include-cycle", "internal-include", "setparams-literal", "stderr-print", "bare-skip")
chosen = set(RULES)
args = sys.argv[1:]
while args:
    a = args.pop(0)
    if a == "--only" and args:
        chosen = set(args.pop(0).split(","))
    elif a.startswith("--only="):
        chosen = set(a[len("--only="):].split(","))
    else:
        sys.exit(f"check-structure: unknown argument {a}; usage: check-structure.sh [--only RULE[,RULE...]]")
unknown = chosen - set(RULES)
if unknown:
    sys.exit(f"check-structure: unknown rule(s) {', '.join(sorted(unknown))}; rules: {', '.join(RULES)}")

failures = []


def fail(path, line, rule, what):
    if rule in chosen:
        failures.append(f"{path}:{line}: {rule}: {what}")


def code_of(line, state):
    """The line without its comments and string literals; state carries an
    open block comment from line to line."""
    out = []
    i = 0
    n = len(line)
    while i < n:
        if state[0]:
            end = line.find("*/", i)
            if end < 0:
                return "".join(out)
            state[0] = False
            i = end + 2
            continue
        c = line[i]
        if line.startswith("//", i):
            break
        if line.startswith("/*", i):
            state[0] = True
            i += 2
            continue
        if c in "\"'":
            j = i + 1
            while j < n and line[j] != c:
                j += 2 if line[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
            continue
        out.append(c)
        i += 1
    return "".join(out)


def resolve(including, target):
    # Quoted includes name a path from the checkout's root; a few name a
    # file beside the including one.
    if target in known:
        return target
    beside = os.path.normpath(os.path.join(os.path.dirname(including), target))
    return beside if beside in known else None


def tested_folder(path):
    # tests/scene/builtins/x.cpp tests the folder scene/builtins.
    return os.path.dirname(path[len("tests/"):]) if path.startswith("tests/") else None


graph = {}
for path in files:
    edges = []
    try:
        text = open(path, encoding="utf-8", errors="replace").read().split("\n")
    except OSError:
        continue
    state = [False]
    for number, raw in enumerate(text, 1):
        m = INCLUDE.match(raw)
        if m:
            target = resolve(path, m.group(1))
            if target:
                edges.append((target, number))
            name = os.path.basename(m.group(1))
            if name.endswith("_internal.h"):
                folder = os.path.dirname(m.group(1))
                own = os.path.dirname(path)
                tested = tested_folder(path)
                allowed = folder == own or (tested is not None and
                                            (folder == tested or folder.startswith(tested + "/")))
                if not allowed:
                    fail(path, number, "internal-include", f"includes {m.group(1)} of another folder")
            continue
        code = code_of(raw, state)
        if SET_PARAMS.search(code) and not path.startswith(("tests/", "bench/", "fuzz/")):
            fail(path, number, "setparams-literal", "a literal parameter kind; use its name")
        if FPRINTF.search(code) and not path.startswith(PROGRAMS) and path != LOG_SINK:
            fail(path, number, "stderr-print", "a library prints to stderr; write to the log")
        if SKIP.search(code) and path.startswith("tests/") and path != "tests/support/support.h":
            fail(path, number, "bare-skip", "GTEST_SKIP outside QOR_SKIP_OR_FAIL")
    graph[path] = edges

# Include cycles: a depth-first walk; each cycle is reported once, at the
# include line that closes it.
WHITE, GREY, BLACK = 0, 1, 2
colour = {p: WHITE for p in graph}
seen_cycles = set()
for start in sorted(graph):
    if colour[start] != WHITE:
        continue
    stack = [(start, iter(graph[start]))]
    path_nodes = [start]
    colour[start] = GREY
    while stack:
        node, it = stack[-1]
        step = next(it, None)
        if step is None:
            colour[node] = BLACK
            stack.pop()
            path_nodes.pop()
            continue
        target, number = step
        if target not in colour:
            continue
        if colour[target] == GREY:
            cycle = path_nodes[path_nodes.index(target):]
            key = frozenset(cycle)
            if key not in seen_cycles:
                seen_cycles.add(key)
                fail(node, number, "include-cycle", " -> ".join(cycle + [target]))
        elif colour[target] == WHITE:
            colour[target] = GREY
            path_nodes.append(target)
            stack.append((target, iter(graph[target])))

for line in failures:
    print(line)
if failures:
    print(f"check-structure: {len(failures)} place(s) break the structure rules", file=sys.stderr)
    sys.exit(1)
print("check-structure: the structure rules hold")
PY
