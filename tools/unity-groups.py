#!/usr/bin/env python3
"""Forms unity batches of sources that may share a translation unit.

  tools/unity-groups.py [--batch N] FILE...         prints batches, one a line
  tools/unity-groups.py --check FILE... / FILE...   checks the given batches

Two sources may share a batch only when neither mentions a name the other
defines at file scope (functions, variables, types, enumerators, aliases,
macros, read with ctags): a same-named helper with other parameters would
otherwise overload the other file's calls silently, with no error to show
it. A source that leaves a macro defined at its end stays alone, and a
batch holds only sources with the same file-scope `using namespace`
directives, since a directive reaches every source after it in a batch.
"""
import json
import re
import subprocess
import sys

# Tags that name something at namespace scope; members (scope class,
# struct, union) and locals are left out, enumerators kept (an unscoped
# enumeration's names are namespace-scope names).
KINDS = {"function", "variable", "struct", "class", "union", "enum", "typedef",
         "enumerator", "macro", "alias", "using", "prototype", "externvar"}
MEMBER_SCOPES = {"class", "struct", "union"}
# The test macros, which ctags reads as functions named after the macro: each
# use defines a class named after its suite and case, and the same pair
# twice in a batch fails to compile, never a silent change.
GTEST_MACROS = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_P"}


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", " ", text)


def file_info(path):
    out = subprocess.run(
        ["ctags", "--output-format=json", "--fields=+KZs", "--kinds-C++=+p+x", "--language-force=C++",
         "-o", "-", path], check=True, capture_output=True, text=True).stdout
    names, plain = set(), {}
    for line in out.splitlines():
        tag = json.loads(line)
        kind, scope = tag.get("kind"), tag.get("scope", "")
        if kind not in KINDS or tag.get("scopeKind") in MEMBER_SCOPES:
            continue
        if kind != "enumerator" and tag.get("scopeKind") == "enum":
            continue
        internal = tag.get("file") or "__anon" in scope
        if kind in ("function", "prototype", "variable", "externvar") and not internal and \
           "const" not in tag.get("typeref", "") + tag.get("pattern", ""):
            # External linkage: the same entity in every source, declared
            # through a header, so sharing a batch changes nothing.
            continue
        if tag["name"] in GTEST_MACROS:
            continue
        names.add(tag["name"])
        pattern = tag.get("pattern", "")
        if kind in ("typedef", "alias", "using") and pattern.endswith(";$/"):
            # A one-line alias: the same line in two sources of
            # a batch declares the same thing (or fails to compile), never a
            # silent change.
            plain.setdefault(tag["name"], set()).add(pattern)
        else:
            plain.setdefault(tag["name"], set()).add(None)
    with open(path, encoding="utf-8") as f:
        text = strip_comments(f.read())
    tokens = set(re.findall(r"[A-Za-z_]\w*", text))
    defined, undefined = [], set()
    for m in re.finditer(r"^\s*#\s*(define|undef)\s+(\w+)", text, flags=re.M):
        if m.group(1) == "define":
            defined.append(m.group(2))
            names.add(m.group(2))
        else:
            undefined.add(m.group(2))
    left_defined = sorted(set(defined) - undefined)
    usings = frozenset(re.findall(r"^using\s+namespace\s+([\w:]+)\s*;", text, flags=re.M))
    return {"names": names, "plain": plain, "tokens": tokens, "macros": left_defined, "usings": usings}


def conflict(a, b):
    """The names one of two sources defines and the other mentions."""
    names = (a["names"] & b["tokens"]) | (b["names"] & a["tokens"])
    same = {n for n in names if n in a["plain"] and None not in a["plain"][n] and a["plain"][n] == b["plain"].get(n)}
    return sorted(names - same)


def form(files, batch):
    info = {f: file_info(f) for f in files}
    groups, alone = [], []
    for f in files:
        if info[f]["macros"]:
            alone.append((f, "leaves macros defined: " + " ".join(info[f]["macros"])))
            continue
        for g in groups:
            if len(g) < batch and info[g[0]]["usings"] == info[f]["usings"] and \
               not any(conflict(info[f], info[o]) for o in g):
                g.append(f)
                break
        else:
            groups.append([f])
    for g in groups:
        if len(g) == 1:
            alone.append((g[0], "shares a name with every batch that has room"))
    for g in groups:
        if len(g) > 1:
            print(" ".join(g))
    for f, why in alone:
        print(f"# alone: {f}: {why}", file=sys.stderr)


def check(files):
    groups, g = [], []
    for f in files + ["/"]:
        if f == "/":
            if g:
                groups.append(g)
            g = []
        else:
            g.append(f)
    bad = 0
    for g in groups:
        info = {f: file_info(f) for f in g}
        for i, a in enumerate(g):
            if len(g) > 1 and info[a]["macros"]:
                print(f"{a}: leaves macros defined: {' '.join(info[a]['macros'])}")
                bad += 1
            for b in g[i + 1:]:
                names = conflict(info[a], info[b])
                if names:
                    print(f"{a} / {b}: {' '.join(names)}")
                    bad += 1
                if info[a]["usings"] != info[b]["usings"]:
                    print(f"{a} / {b}: other using-directives")
                    bad += 1
    print(f"{len(groups)} batches, {bad} conflicts")
    return 1 if bad else 0


def main(argv):
    batch = 8
    if argv[:1] == ["--batch"]:
        batch = int(argv[1])
        argv = argv[2:]
    if argv[:1] == ["--check"]:
        return check(argv[1:])
    form(argv, batch)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
