#!/usr/bin/env bash
# The tree's structure rules, checked over the files git tracks (run from
# anywhere; it reads the checkout it sits in). Each broken rule prints one
# line per place, "file:line: rule: what", and the script fails when any does:
#   1. include-cycle: no include cycle between files;
#   2. internal-include: no include of another folder's *_internal.h (a test
#      folder may include those of the folder it tests and of that folder's
#      subfolders);
#   3. setparams-literal: no SetParams(<number>, ...): the parameter kinds
#      have names;
#   4. stderr-print: no print to the console in a library (fprintf or fputs
#      to stderr or stdout, printf, puts, perror, dprintf, write to
#      descriptor 1 or 2, std::cerr, std::cout): libraries
#      write to the log. The programs (player/, tools/, the test, benchmark
#      and fuzz programs), the platform layer, whose messages are the
#      program's own, and the log's default sink may print;
#   5. bare-skip: no bare GTEST_SKIP in a test: QOR_SKIP_OR_FAIL skips, or
#      fails in CI;
#   6. layer: no include from a library into a library of a higher tier
#      (the table TIERS below; every library folder has a tier), nor into
#      one of its own tier listed after it in the root CMakeLists.txt; no
#      library links (qor_library's LIBS) a library of a higher tier;
#   7. reserved-number: no bare reserved texture or surface number (the
#      numbers foundation/reserved.h names, in decimal or hex) where the
#      statement speaks of a texture or a surface, such as SetTexture(1023)
#      or a call whose texture word is on another of its lines: the
#      header's name says it;
#   8. folder-order: the root CMakeLists.txt lists every library folder after
#      the folders whose libraries it links, and a library folder's
#      CMakeLists.txt names its links in qor_library(... LIBS ...) alone (a
#      target_link_libraries beside it escapes this check);
#   9. include-form: project headers are included with quotes, from the
#      checkout's root ("foundation/log.h"), never in angle brackets, which
#      hides them from the rules above;
#  10. named-value: no pi written out as a float (3.1415927f, 1.5707964f,
#      0.78539816f ...: foundation/maths.h names PI, HALF_PI, TWO_PI) and no
#      bare -666 (the sun's light number, LIGHT_SUN, and the other
#      meanings of -666 each have a name) outside the line defining a name.
# With --links BUILD it checks the static libraries built in BUILD instead
# (CI's Release leg, after its build; nm reads them):
#   link-tier: no library needs a symbol that only a library of a higher
#      tier, or one the root CMakeLists.txt lists after it, defines.
# With --only RULE[,RULE...] it checks those rules alone. The places
# tools/structure-allow.txt lists ("path rule", old code being mended) pass.
set -euo pipefail
cd "$(dirname "$0")/.."

exec python3 - "$@" <<'PY'
import os
import re
import subprocess
import sys

EXTENSIONS = (".h", ".hpp", ".cpp", ".cc", ".inc")
PROGRAMS = ("player/", "tools/", "tests/", "bench/", "fuzz/")
PRINTING = PROGRAMS + ("platform/",)
LOG_SINK = "foundation/log.cpp"
ALLOW = "tools/structure-allow.txt"
RESERVED = "foundation/reserved.h"

# The libraries' tiers, lowest first. A folder belongs to the entry that
# names the longest prefix of its path; a library may include its own tier
# and those below, never one above.
TIERS = [
    ("foundation", ["foundation"]),
    ("platform", ["platform"]),
    ("files and meshes", ["formats", "mesh"]),
    ("bones and bodies", ["animation", "physics"]),
    ("renderer", ["render"]),
    ("script", ["script"]),
    ("subsystem cores", ["effects", "ui", "sound", "net"]),
    ("scene core", ["scene"]),
    ("scene drawing", ["scene/draw", "scene/lighting"]),
    ("edit language", ["scene/edit"]),
    # What the built-ins install: the toolbox, shape and recognition rows,
    # the editor's tools and the interface rows.
    ("row parts", ["scene/builtins/toolbox", "scene/builtins/shapes", "scene/builtins/recognition", "editor",
                   "ui/builtins"]),
    ("built-ins", ["scene/builtins"]),
    ("rows over the built-ins", ["scene/builtins/physics", "sound/builtins", "net/builtins"]),
    ("programs", ["player", "tools"]),
]

RULES = ("include-cycle", "internal-include", "setparams-literal", "stderr-print", "bare-skip", "layer",
         "reserved-number", "folder-order", "include-form", "named-value")
chosen = set(RULES)
links_build = None
args = sys.argv[1:]
while args:
    a = args.pop(0)
    if a == "--links" and args:
        links_build = args.pop(0)
        chosen = {"link-tier"}
    elif a == "--only" and args:
        chosen = set(args.pop(0).split(","))
    elif a.startswith("--only="):
        chosen = set(a[len("--only="):].split(","))
    else:
        sys.exit(f"check-structure: unknown argument {a}; usage: check-structure.sh [--only RULE[,RULE...]] "
                 "[--links BUILD]")
unknown = chosen - set(RULES) - {"link-tier"}
if unknown:
    sys.exit(f"check-structure: unknown rule(s) {', '.join(sorted(unknown))}; rules: {', '.join(RULES)}")

listed = subprocess.run(["git", "ls-files", "-z"], capture_output=True, check=True).stdout.decode()
tracked = sorted(p for p in listed.split("\0") if p and os.path.isfile(p))
files = [p for p in tracked if p.endswith(EXTENSIONS)]
known = set(files)

failures = []


def read_allowed():
    allowed = {}
    try:
        lines = open(ALLOW, encoding="utf-8").read().split("\n")
    except OSError:
        return allowed
    for number, raw in enumerate(lines, 1):
        words = raw.split("#", 1)[0].split()
        if words:
            allowed[(words[0], words[1] if len(words) > 1 else "")] = number
    return allowed


allowed = read_allowed()
allowed_used = set()


def fail(path, line, rule, what):
    if rule not in chosen:
        return
    if (path, rule) in allowed:
        allowed_used.add((path, rule))
        return
    failures.append(f"{path}:{line}: {rule}: {what}")


def read_lines(path):
    try:
        return open(path, encoding="utf-8", errors="replace").read().split("\n")
    except OSError:
        return []


# ---- the library folders, from the root CMakeLists.txt ----

def library_folders():
    """The QOR_FOLDERS list, each folder with its line."""
    lines = read_lines("CMakeLists.txt")
    out = []
    inside = False
    for number, raw in enumerate(lines, 1):
        text = raw.split("#", 1)[0].strip()
        if not inside:
            if text.startswith("set(QOR_FOLDERS"):
                inside = True
                text = text[len("set(QOR_FOLDERS"):].strip()
            else:
                continue
        done = text.endswith(")")
        for word in text.rstrip(")").split():
            out.append((word, number))
        if done:
            break
    return out


FOLDERS = library_folders()
FOLDER_INDEX = {f: i for i, (f, _) in enumerate(FOLDERS)}
LIBRARIES = [f for f, _ in FOLDERS if os.path.isfile(os.path.join(f, "CMakeLists.txt"))]


def library_of(path):
    best = None
    for f in LIBRARIES:
        if path.startswith(f + "/") and (best is None or len(f) > len(best)):
            best = f
    return best


def tier_of(folder):
    best, rank = -1, None
    for r, (_, prefixes) in enumerate(TIERS):
        for p in prefixes:
            if (folder == p or folder.startswith(p + "/")) and len(p) > best:
                best, rank = len(p), r
    return rank


if "layer" in chosen:
    for folder, number in FOLDERS:
        if folder in LIBRARIES and tier_of(folder) is None:
            fail("CMakeLists.txt", number, "layer", f"library folder {folder} has no tier in tools/check-structure.sh")

# ---- the links, by the symbols of the built libraries ----

def library_call_line(folder):
    for number, raw in enumerate(read_lines(os.path.join(folder, "CMakeLists.txt")), 1):
        if re.search(r'\bqor_library\s*\(', raw.split("#", 1)[0]):
            return number
    return 1


def archive_symbols(archive):
    """(defined, needed) global symbols of a static library: strong
    definitions only (weak ones, inline functions and templates, every
    library may carry)."""
    run = subprocess.run(["nm", "-g", "-P", "-A", archive], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"check-structure: nm cannot read {archive}: {run.stderr.strip()}")
    defined, needed = set(), set()
    for line in run.stdout.splitlines():
        parts = line.rsplit(": ", 1)[-1].split()
        if len(parts) < 2:
            continue
        name, kind = parts[0], parts[1]
        if kind == "U":
            needed.add(name)
        elif kind in "TDBRSG":
            defined.add(name)
    return defined, needed - defined


def demangled(name):
    run = subprocess.run(["c++filt", name], capture_output=True, text=True)
    return run.stdout.strip() or name


def check_links(build):
    order = {f: i for i, (f, _) in enumerate(FOLDERS)}
    symbols = {}
    for folder in LIBRARIES:
        archive = os.path.join(build, folder, "lib" + folder.replace("/", "_") + ".a")
        if os.path.isfile(archive):
            symbols[folder] = archive_symbols(archive)
    if not symbols:
        sys.exit(f"check-structure: no library of the folder list is built in {build}")
    definer = {}
    for folder, (defined, _) in symbols.items():
        for name in defined:
            definer.setdefault(name, []).append(folder)
    for folder, (_, needed) in sorted(symbols.items(), key=lambda e: order[e[0]]):
        mine = tier_of(folder)
        above = {}
        for name in needed:
            owners = definer.get(name, [])
            # A symbol some library at or below this one defines is reachable.
            if not owners or any(tier_of(o) <= mine and order[o] < order[folder] for o in owners):
                continue
            for o in owners:
                above.setdefault(o, []).append(name)
        for other, names in sorted(above.items()):
            names.sort()
            why = (f"tier {TIERS[tier_of(other)][0]}, higher" if tier_of(other) > mine
                   else f"listed after it in CMakeLists.txt")
            more = f" and {len(names) - 1} more" if len(names) > 1 else ""
            fail(f"{folder}/CMakeLists.txt", library_call_line(folder), "link-tier",
                 f"{folder} (tier {TIERS[mine][0]}) needs {demangled(names[0])}{more} of {other} ({why})")


if links_build is not None:
    check_links(links_build)
    for line in failures:
        print(line)
    if failures:
        print(f"check-structure: {len(failures)} librar(ies) need what a library above them defines", file=sys.stderr)
        sys.exit(1)
    print("check-structure: every library needs only libraries of its tier listed before it and lower tiers")
    sys.exit(0)

# ---- the reserved numbers ----

RESERVED_CONSTANT = re.compile(r'^\s*constexpr\s+int\s+(\w+)\s*=\s*(-?\d+)\s*;')
reserved = {}
for raw in read_lines(RESERVED):
    m = RESERVED_CONSTANT.match(raw)
    # Texture and surface numbers, not the counts beside them.
    if m and abs(int(m.group(2))) >= 1000:
        reserved[m.group(2)] = m.group(1)
# Each number also in hex (0x3FF for 1023), any case, with leading zeros.
reserved_hex = {}
for n in list(reserved):
    if int(n) > 0:
        reserved_hex["%x" % int(n)] = n
RESERVED_USE = re.compile(r'(?<![\w.])(' + "|".join(re.escape(n) for n in sorted(reserved)) +
                          r'|0[xX]0*(?:' + "|".join(sorted(reserved_hex)) + r'))(?![\w.])', re.IGNORECASE) \
    if reserved else None


def reserved_value(text):
    """The decimal reserved number a match names."""
    if text[:2].lower() == "0x":
        return reserved_hex[text[2:].lstrip("0").lower()]
    return text
TEXTURE_CONTEXT = re.compile(r'textur|\bnT\b|\btex\w*|sprite|surface', re.IGNORECASE)
# A ten-bit mask of 1023 is no texture number.
BIT_MASK = re.compile(r'mask', re.IGNORECASE)

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ANGLE_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>')
SET_PARAMS = re.compile(r'\bSetParams\s*\(\s*[-+]?\s*[0-9]')
CONSOLE = re.compile(r'\b(?:fprintf|vfprintf|fputs|fputc|fwrite)\s*\((?:[^;]*[,(]\s*)?(?:stderr|stdout)\b'
                     r'|(?<![\w.>])(?:std::)?(?:printf|vprintf|puts)\s*\('
                     r'|\bstd::(?:cerr|cout|clog)\b'
                     r'|(?<![\w.>])(?:std::)?(?:perror|dprintf|vdprintf)\s*\('
                     r'|(?<![\w.>])(?:::)?write\s*\(\s*(?:1|2|STDOUT_FILENO|STDERR_FILENO)\s*,')
# Pi and its halves and quarters written out as floats.
PI_WRITTEN = re.compile(r'(?<![\w.])(?:3\.14159\d*|6\.28318\d*|1\.57079\d*|0\.78539\d*|4\.71238\d*)[fF]')
SUN_NUMBER = re.compile(r'(?<![\w.])-\s*666(?:\.0*)?[fF]?(?![\w.])')
# Where -666 is the sun: the statement speaks of a light or draws.
LIGHT_CONTEXT = re.compile(r'light|\bsun|Sun|SUN|\bDraw\w*\s*\(')
# A line that defines a name: "constexpr float HALF_PI = ...".
DEFINES_NAME = re.compile(r'^\s*(?:static\s+)?(?:inline\s+)?(?:constexpr|const)\b[^=(]*\b\w+\s*='
                          r'|^(?:static\s+)?(?:float|double)\s+[A-Z][A-Z0-9_]*\s*=')
SKIP = re.compile(r'\bGTEST_SKIP\s*\(')


LEXEME = re.compile(r'//|/\*|"|\'')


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
        m = LEXEME.search(line, i)
        if not m:
            out.append(line[i:])
            break
        out.append(line[i:m.start()])
        mark = m.group()
        if mark == "//":
            break
        if mark == "/*":
            state[0] = True
            i = m.end()
            continue
        j = m.end()
        while j < n and line[j] != mark:
            j += 2 if line[j] == "\\" else 1
        out.append(mark + mark)
        i = j + 1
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


def check_include(path, number, name, target, own_library):
    base = os.path.basename(name)
    if base.endswith("_internal.h"):
        folder = os.path.dirname(name)
        own = os.path.dirname(path)
        tested = tested_folder(path)
        allowed = folder == own or (tested is not None and (folder == tested or folder.startswith(tested + "/")))
        if not allowed:
            fail(path, number, "internal-include", f"includes {name} of another folder")
    if own_library and target:
        other = library_of(target)
        mine, theirs = tier_of(own_library), tier_of(other) if other else None
        if other and mine is not None and theirs is not None and theirs > mine:
            fail(path, number, "layer", f"{own_library} (tier {TIERS[mine][0]}) includes {name} of {other} "
                                        f"(tier {TIERS[theirs][0]}, higher)")
        elif other and other != own_library and theirs == mine and mine is not None \
                and FOLDER_INDEX[other] > FOLDER_INDEX[own_library]:
            fail(path, number, "layer", f"{own_library} includes {name} of {other}, of its own tier "
                                        f"{TIERS[mine][0]} but listed after it in CMakeLists.txt")


def check_code(path, number, code, statement):
    if SET_PARAMS.search(code) and not path.startswith(("tests/", "bench/", "fuzz/")):
        fail(path, number, "setparams-literal", "a literal parameter kind; use its name")
    if CONSOLE.search(code) and not path.startswith(PRINTING) and path != LOG_SINK:
        fail(path, number, "stderr-print", "a library prints to the console; write to the log")
    if SKIP.search(code) and path.startswith("tests/") and path != "tests/support/support.h":
        fail(path, number, "bare-skip", "GTEST_SKIP outside QOR_SKIP_OR_FAIL")
    engine = not path.startswith(("tests/", "bench/", "fuzz/"))
    if RESERVED_USE and path != RESERVED and engine and RESERVED_USE.search(code) \
            and TEXTURE_CONTEXT.search(statement()) and not BIT_MASK.search(statement()):
        for m in RESERVED_USE.finditer(code):
            value = reserved_value(m.group(1))
            fail(path, number, "reserved-number", f"bare {m.group(1)}; use {reserved[value]} ({RESERVED})")
    if engine and path != "foundation/maths.h" and not DEFINES_NAME.search(code):
        for literal in sorted(set(m.group() for m in PI_WRITTEN.finditer(code))):
            fail(path, number, "named-value", f"pi written out ({literal}); use PI, HALF_PI or TWO_PI "
                                              "(foundation/maths.h)")
        if SUN_NUMBER.search(code) and LIGHT_CONTEXT.search(statement()):
            fail(path, number, "named-value", "a bare -666 where a light is meant; LIGHT_SUN (scene/bounds.h) "
                                              "names the sun")


STATEMENT_END = re.compile(r'[;{}]')


def statement_of(codes, index):
    """The statement around line `index` of the file's code lines: back to
    the end of the one before and on to its own end (at most eight lines
    each way)."""
    parts = []
    for k in range(index - 1, max(index - 9, -1), -1):
        ends = list(STATEMENT_END.finditer(codes[k]))
        if ends:
            parts.insert(0, codes[k][ends[-1].end():])
            break
        parts.insert(0, codes[k])
    parts.append(codes[index])
    if not STATEMENT_END.search(codes[index]):
        for k in range(index + 1, min(index + 9, len(codes))):
            m = STATEMENT_END.search(codes[k])
            parts.append(codes[k][:m.start()] if m else codes[k])
            if m:
                break
    return " ".join(parts)


graph = {}
for path in files:
    edges = []
    own_library = library_of(path)
    state = [False]
    lines = read_lines(path)
    codes = []
    includes = {}
    for raw in lines:
        m = INCLUDE.match(raw)
        if m and not state[0]:
            includes[len(codes)] = m.group(1)
            codes.append("")
            continue
        codes.append(code_of(raw, state))
    for index, raw in enumerate(lines):
        number = index + 1
        if index in includes:
            name = includes[index]
            target = resolve(path, name)
            if target:
                edges.append((target, number))
            check_include(path, number, name, target, own_library)
            continue
        m = ANGLE_INCLUDE.match(raw)
        if m and m.group(1) in known:
            fail(path, number, "include-form", f"includes the project's {m.group(1)} in angle brackets; "
                                               f'write #include "{m.group(1)}"')
            edges.append((m.group(1), number))
            check_include(path, number, m.group(1), m.group(1), own_library)
            continue
        check_code(path, number, codes[index], lambda: statement_of(codes, index))
    graph[path] = edges

# ---- the folder order of the root CMakeLists.txt ----

LIBRARY_CALL = re.compile(r'\bqor_library\s*\(')


def linked_libraries(folder):
    """(target, line) of the LIBS and PRIVATE_LIBS of a folder's qor_library."""
    path = os.path.join(folder, "CMakeLists.txt")
    out = []
    section = None
    depth = 0
    for number, raw in enumerate(read_lines(path), 1):
        text = raw.split("#", 1)[0]
        if depth == 0:
            m = LIBRARY_CALL.search(text)
            if not m:
                continue
            text = text[m.end():]
            depth = 1
            section = None
        for word in re.findall(r'[()]|[^\s()]+', text):
            if word == "(":
                depth += 1
            elif word == ")":
                depth -= 1
                if depth == 0:
                    break
            elif word.isupper() and word.replace("_", "").isalpha():
                section = word
            elif section in ("LIBS", "PRIVATE_LIBS") and depth == 1:
                out.append((word, number))
    return out


if "folder-order" in chosen:
    for folder in LIBRARIES:
        own_call = re.compile(r'\btarget_link_libraries\s*\(\s*' + re.escape(folder.replace("/", "_")) + r'[\s)]')
        for number, raw in enumerate(read_lines(os.path.join(folder, "CMakeLists.txt")), 1):
            if own_call.search(raw.split("#", 1)[0]):
                fail(f"{folder}/CMakeLists.txt", number, "folder-order",
                     "target_link_libraries beside qor_library: name the links in qor_library's LIBS or "
                     "PRIVATE_LIBS")

if "layer" in chosen:
    by_target = {f.replace("/", "_"): f for f, _ in FOLDERS}
    for folder in LIBRARIES:
        mine = tier_of(folder)
        for target, line in linked_libraries(folder):
            other = by_target.get(target)
            if other and other in LIBRARIES and mine is not None and tier_of(other) is not None \
                    and tier_of(other) > mine:
                fail(f"{folder}/CMakeLists.txt", line, "layer",
                     f"{folder} (tier {TIERS[mine][0]}) links {target} (tier {TIERS[tier_of(other)][0]}, higher)")

if "folder-order" in chosen:
    position = {}
    target_folder = {}
    for index, (folder, number) in enumerate(FOLDERS):
        position[folder] = (index, number)
        target_folder[folder.replace("/", "_")] = folder
    for folder, number in FOLDERS:
        if folder not in LIBRARIES:
            continue
        for target, line in linked_libraries(folder):
            other = target_folder.get(target)
            if other is None or other == folder:
                continue
            if position[other][0] > position[folder][0]:
                fail(f"{folder}/CMakeLists.txt", line, "folder-order",
                     f"{folder} (CMakeLists.txt line {number}) links {target}, whose folder {other} is listed "
                     f"after it (line {position[other][1]})")

# ---- include cycles ----
# A depth-first walk; each cycle is reported once, at the include line that
# closes it.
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
for (path, rule), number in sorted(allowed.items(), key=lambda e: e[1]):
    if rule in chosen and (path, rule) not in allowed_used:
        print(f"check-structure: {ALLOW}:{number}: {path} breaks no {rule or 'rule'} any more: "
              "take the line out", file=sys.stderr)
if failures:
    print(f"check-structure: {len(failures)} place(s) break the structure rules", file=sys.stderr)
    sys.exit(1)
print("check-structure: the structure rules hold")
PY
