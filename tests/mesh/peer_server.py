# Runs the tests' python peer scripts in one interpreter that stays up for
# the test process: numpy, scipy and the like are imported once, not once
# per peer run.
#
# The test talks to it on file descriptor 3. A request is three lines: the
# test's working directory, the script's path and its arguments (split as a
# shell would split them); the script runs there as its own program would,
# its sys.argv set and what it writes on stdout kept. The answer is one line "STATUS LENGTH" and then LENGTH
# bytes: the script's stdout. STATUS is the exit status the script would
# have had (1 for an uncaught exception, whose traceback goes to stderr).
import io
import os
import runpy
import shlex
import socket
import sys
import traceback


def run(cwd, script, args):
    out = io.StringIO()
    saved_argv, saved_stdout, saved_path0 = sys.argv, sys.stdout, sys.path[0]
    status = 0
    try:
        os.chdir(cwd)
        sys.argv = [script] + shlex.split(args)
        sys.path[0] = os.path.dirname(os.path.abspath(script))
        sys.stdout = out
        runpy.run_path(script, run_name="__main__")
    except SystemExit as e:
        if e.code is None:
            status = 0
        elif isinstance(e.code, int):
            status = e.code & 0xFF
        else:
            print(e.code, file=sys.stderr)
            status = 1
    except BaseException:
        traceback.print_exc()
        status = 1
    finally:
        sys.stdout = saved_stdout
        sys.argv = saved_argv
        sys.path[0] = saved_path0
        sys.stderr.flush()
    return status, out.getvalue().encode()


def main():
    conn = socket.socket(fileno=3)
    f = conn.makefile("rwb")
    while True:
        cwd = f.readline()
        script = f.readline()
        args = f.readline()
        if not cwd or not script or not args:
            return
        status, data = run(*(line.decode().rstrip("\n") for line in (cwd, script, args)))
        f.write(b"%d %d\n" % (status, len(data)))
        f.write(data)
        f.flush()


if __name__ == "__main__":
    main()
