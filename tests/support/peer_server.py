# Runs the tests' python peer scripts in one interpreter that stays up for
# the test process: numpy, scipy and the like are imported once, not once
# per peer run (tests/support/peer_server.h).
#
# The test talks to it on file descriptor 3. A request is a decimal byte
# count and a newline, then that many bytes: the test's working folder, the
# script's path ("-c" for a program given as text, as to python3 -c), the
# file the script reads as its stdin (empty for none), each on a line of its
# own, and last the arguments, split into words as a POSIX shell splits them
# (for "-c" the first word is the program). The script runs afresh as
# __main__, as its own process would: its sys.argv, its folder first on the
# module path, a new namespace. The answer is one line "STATUS LENGTH" and
# then LENGTH bytes: what the script wrote on stdout. STATUS is the exit
# status the script would have had (1 for an uncaught exception, whose
# traceback goes to stderr). The server's own fd 1 is the test's stderr, so
# that nothing written past sys.stdout (a subprocess's output) can mix with
# the answers.
import io
import os
import shlex
import socket
import sys
import traceback


class Kept(io.BytesIO):
    """A buffer whose bytes stay readable when the script closes its stdout."""

    def close(self):
        pass


def run(cwd, script, input_path, args):
    out = Kept()
    text = io.TextIOWrapper(out, encoding="utf-8", newline="\n", write_through=True)
    saved = sys.argv, sys.stdout, sys.stdin, sys.path[0]
    status = 0
    try:
        os.chdir(cwd)
        words = shlex.split(args)
        if script == "-c":
            if not words:
                raise SystemExit("-c needs a program")
            code = compile(words[0], "<string>", "exec")
            names = {"__name__": "__main__"}
            sys.argv = ["-c"] + words[1:]
            sys.path[0] = ""
        else:
            # Read at every request: a test may write a new script under the
            # same name.
            with open(script, "rb") as f:
                code = compile(f.read(), script, "exec")
            names = {"__name__": "__main__", "__file__": script}
            sys.argv = [script] + words
            sys.path[0] = os.path.dirname(os.path.abspath(script))
        names["__builtins__"] = __builtins__
        sys.stdout = text
        sys.stdin = io.TextIOWrapper(open(input_path, "rb") if input_path else io.BytesIO(b""), encoding="utf-8")
        exec(code, names)
    except SystemExit as e:
        if e.code is None:
            status = 0
        elif isinstance(e.code, int):
            status = e.code & 0xFF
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
        sys.argv, sys.stdout, sys.stdin, sys.path[0] = saved
        sys.stderr.flush()
    return status, out.getvalue()


def read_exact(f, n):
    data = f.read(n)
    return data if data is not None and len(data) == n else None


def main():
    f = socket.socket(fileno=3).makefile("rwb")
    while True:
        head = f.readline()
        if not head.endswith(b"\n") or len(head) > 32:
            return
        request = read_exact(f, int(head))
        if request is None:
            return
        cwd, script, input_path, args = request.decode("utf-8").split("\n", 3)
        status, data = run(cwd, script, input_path, args)
        f.write(b"%d %d\n" % (status, len(data)))
        f.write(data)
        f.flush()


if __name__ == "__main__":
    main()
