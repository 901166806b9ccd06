"""Runs one peer script for many requests in one interpreter.

The tests start a peer script once per request; each start pays for the
interpreter and for the script's modules (numpy, scipy, shapely...), a large
part of a second for the heavier ones. This server loads them once: it runs
the script named on its command line afresh for every request, as a shell
would have run it, with the modules the script imported the first time
already loaded.

Requests arrive on stdin: a decimal byte count, a newline, then that many
bytes: the path of the file the script reads as its stdin (empty for none),
a newline, and the arguments, split into words as a POSIX shell splits them
(quotes respected). The script runs as __main__ with sys.argv set to the
script and those words; its exit status is the code of a SystemExit (0 when
it returns, 1 when it raises). The answer on stdout: the status and the
byte count of what the script wrote on stdout, a newline, then those bytes.
What the script writes on stderr goes to this process's stderr.

Started with "-c" in place of a script, the server runs programs given as
text: each request's first word is the program, as for python3 -c.
"""

import io
import os
import shlex
import sys
import traceback


def read_exact(fd, n):
    data = b""
    while len(data) < n:
        chunk = os.read(fd, n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def read_request(fd):
    head = b""
    while not head.endswith(b"\n"):
        c = os.read(fd, 1)
        if not c:
            return None
        head += c
        if len(head) > 32:
            raise ValueError("request header too long")
    return read_exact(fd, int(head))


class Kept(io.BytesIO):
    """A buffer whose bytes stay readable when the script closes its stdout."""

    def close(self):
        pass


def compiled(script, cache={}):
    """The script's code, compiled at its first request."""
    if script not in cache:
        with open(script, "rb") as f:
            cache[script] = compile(f.read(), script, "exec")
    return cache[script]


def run_one(script, args, input_path):
    out = Kept()
    text = io.TextIOWrapper(out, encoding="utf-8", newline="\n", write_through=True)
    saved = sys.argv, sys.stdout, sys.stdin
    sys.stdout = text
    status = 0
    try:
        if script == "-c":
            if not args:
                raise SystemExit("-c needs a program")
            code, names = compile(args[0], "<string>", "exec"), {"__name__": "__main__"}
            sys.argv = ["-c"] + args[1:]
        else:
            code, names = compiled(script), {"__name__": "__main__", "__file__": script}
            sys.argv = [script] + args
        source = open(input_path, "rb") if input_path else io.BytesIO(b"")
        sys.stdin = io.TextIOWrapper(source, encoding="utf-8")
        # A fresh module namespace per request, as a new process would have.
        names["__builtins__"] = __builtins__
        exec(code, names)
    except SystemExit as e:
        if e.code is None:
            status = 0
        elif isinstance(e.code, int):
            status = e.code & 255
        else:
            print(e.code, file=sys.stderr)
            status = 1
    except BaseException:  # the script's failure is its answer, not ours
        traceback.print_exc()
        status = 1
    finally:
        if not text.closed:
            text.flush()
        if sys.stdin is not saved[2]:
            sys.stdin.close()
        sys.argv, sys.stdout, sys.stdin = saved
    sys.stderr.flush()
    return status, out.getvalue()


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: peer_session.py SCRIPT")
    script = sys.argv[1]
    # As when the script runs on its own: its folder first on the module path
    # (the working folder for programs given as text).
    if script != "-c":
        script = os.path.abspath(script)
    sys.path[0] = os.path.dirname(script) if script != "-c" else ""
    # The requests and answers move to descriptors of their own: what a
    # native library or a child process writes on descriptor 1 goes to
    # stderr instead of into an answer, and nothing reads the requests as
    # its input.
    fd_in, fd_out = os.dup(0), os.dup(1)
    os.dup2(2, 1)
    null = os.open(os.devnull, os.O_RDONLY)
    os.dup2(null, 0)
    os.close(null)
    while True:
        request = read_request(fd_in)
        if request is None:
            return
        input_path, _, args = request.decode("utf-8").partition("\n")
        status, data = run_one(script, shlex.split(args), input_path)
        answer = b"%d %d\n" % (status, len(data)) + data
        while answer:
            answer = answer[os.write(fd_out, answer):]


if __name__ == "__main__":
    main()
