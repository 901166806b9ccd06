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
#
# Started as "peer_server.py --zygote SOCKET" it is instead the shared
# server of every test process of the user and the tree (see zygote()
# below): the imports happen once for all of them. A test process connects
# to SOCKET, passes its stdin and stderr (SCM_RIGHTS, on a one-byte message
# "F"), then "QORPEER 1 UMASK SIZE\n" and SIZE bytes of its environment
# (NUL-separated NAME=VALUE entries); the worker forked for it answers
# "OK ZYGOTE-PID\n" and then serves the requests above on that socket.
import atexit
import importlib
import io
import os
import resource
import select
import shlex
import signal
import socket
import stat
import struct
import sys
import time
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


def serve(f):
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


# The shared server ("zygote"). Started by the first test process that finds
# none (under its lock), it imports the modules the peers use once, then
# forks a worker for each test process that connects; a worker serves that
# process as the server on fd 3 does. Each connection is checked to come
# from our own uid: the worker runs whatever program it is sent.

IDLE_SECONDS = 30
CHECK_SECONDS = 0.2

# What the peer scripts import, loaded before any fork so that a worker
# starts with them in place. A module that is missing is just not loaded.
PRELOAD = (
    "json", "struct", "zlib", "math", "random", "hashlib", "subprocess", "tempfile", "wave",
    "numpy", "scipy", "scipy.spatial", "scipy.spatial.transform", "scipy.sparse",
    "scipy.sparse.csgraph", "scipy.ndimage", "scipy.optimize", "scipy.integrate", "scipy.signal",
    "scipy.special", "shapely", "shapely.geometry", "shapely.ops", "shapely.strtree",
    "shapely.vectorized", "skimage", "skimage.measure", "skimage.draw", "vtk", "PIL", "PIL.Image",
    "networkx", "mapbox_earcut", "freetype", "fontTools.ttLib", "fontTools.fontBuilder",
    "fontTools.pens.ttGlyphPen", "noise", "capstone",
)

# A library that starts its own threads at import time (a threaded BLAS)
# would leave a forked worker with locks held by threads it does not have:
# the zygote keeps them to the one thread. Each worker takes the test's own
# environment afterwards.
ONE_THREAD = ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS", "BLIS_NUM_THREADS",
              "NUMEXPR_NUM_THREADS", "VECLIB_MAXIMUM_THREADS")


def private_folder(path):
    """True when the folder is a real folder of ours that only we can enter."""
    try:
        st = os.lstat(path)
    except OSError:
        return False
    return stat.S_ISDIR(st.st_mode) and st.st_uid == os.getuid() and stat.S_IMODE(st.st_mode) == 0o700


def listen(path):
    """A socket listening at `path`, put there in one step over any stale one."""
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    fresh = "%s.%d" % (path, os.getpid())
    try:
        os.unlink(fresh)
    except FileNotFoundError:
        pass
    s.bind(fresh)
    s.listen(128)
    os.rename(fresh, path)
    return s


def same_file(path, ident):
    try:
        st = os.stat(path)
    except OSError:
        return False
    return (st.st_dev, st.st_ino) == ident


def take_limits(peer_pid):
    """The test process's cores and resource limits, as far as ours allow:
    the zygote has those of whichever test started it."""
    try:
        os.sched_setaffinity(0, os.sched_getaffinity(peer_pid))
    except OSError:
        pass
    for name in ("RLIMIT_CORE", "RLIMIT_CPU", "RLIMIT_DATA", "RLIMIT_FSIZE", "RLIMIT_NOFILE", "RLIMIT_STACK", "RLIMIT_AS"):
        which = getattr(resource, name)
        try:
            soft, _ = resource.prlimit(peer_pid, which)
            resource.setrlimit(which, (soft, resource.getrlimit(which)[1]))
        except (OSError, ValueError):
            pass


def worker(conn, peer_pid):
    """Serves one test process: its stdin and stderr, umask and environment
    arrive in the handshake, then requests as on fd 3."""
    signal.signal(signal.SIGCHLD, signal.SIG_DFL)  # a script's subprocess is waited for
    msg, fds, _, _ = socket.recv_fds(conn, 1, 2)
    if msg != b"F" or len(fds) != 2:
        return
    f = conn.makefile("rwb")
    head = f.readline().split()
    if len(head) != 4 or head[0] != b"QORPEER" or head[1] != b"1":
        return
    umask, size = int(head[2], 8), int(head[3])
    env = read_exact(f, size)
    if env is None:
        return
    sys.stdout.flush()
    sys.stderr.flush()
    os.dup2(fds[0], 0)
    os.dup2(fds[1], 1)
    os.dup2(fds[1], 2)
    for fd in fds:
        os.close(fd)
    os.umask(umask)
    os.environb.clear()
    for entry in env.split(b"\0"):
        name, eq, value = entry.partition(b"=")
        if eq and name:
            os.environb[name] = value
    if "tempfile" in sys.modules:
        sys.modules["tempfile"].tempdir = None  # found again from the test's TMPDIR
    # Unseeded draws differ from process to process, as they would in an
    # interpreter of the test's own (random reseeds itself after a fork).
    if "numpy.random" in sys.modules:
        sys.modules["numpy.random"].seed()
    take_limits(peer_pid)
    f.write(b"OK %d\n" % os.getppid())
    f.flush()
    serve(f)


def fork_worker(listener, conn):
    try:
        creds = conn.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i"))
        peer_pid, peer_uid, _ = struct.unpack("3i", creds)
        pid = os.fork() if peer_uid == os.getuid() else -1
    except OSError:
        pid = -1
    if pid < 0:
        conn.close()  # the test falls back to a server of its own
        return
    if pid:
        conn.close()
        return
    status = 1
    try:
        listener.close()
        worker(conn, peer_pid)
        status = 0
    except BaseException:
        traceback.print_exc()
    finally:
        try:
            atexit._run_exitfuncs()
            sys.stdout.flush()
            sys.stderr.flush()
        finally:
            os._exit(status)


def zygote(listener, path, ident):
    for name in PRELOAD:
        try:
            importlib.import_module(name)
        except BaseException:  # a module that does not import is left to the script
            pass
    # Workers are reaped by the kernel; each one waits for its own children.
    signal.signal(signal.SIGCHLD, signal.SIG_IGN)
    last = time.monotonic()
    while True:
        ready, _, _ = select.select([listener], [], [], CHECK_SECONDS)
        if ready:
            try:
                conn, _ = listener.accept()
            except OSError:
                continue
            fork_worker(listener, conn)
            last = time.monotonic()
            continue
        if not same_file(path, ident):
            return  # removed or replaced: a newer zygote serves, or none should
        if time.monotonic() - last > IDLE_SECONDS:
            try:
                os.unlink(path)
            except OSError:
                return
            # Who connected before the unlink is still served.
            listener.setblocking(False)
            while True:
                try:
                    conn, _ = listener.accept()
                except OSError:
                    return
                conn.setblocking(True)
                fork_worker(listener, conn)


def start_zygote(path):
    """Puts a zygote's socket in place and detaches it; returns (exit 0) once
    the socket listens, so the caller may connect at once."""
    signal.pthread_sigmask(signal.SIG_SETMASK, [])
    os.closerange(3, os.sysconf("SC_OPEN_MAX"))
    if not private_folder(os.path.dirname(path)):
        sys.exit("peer zygote: %s is not a private folder" % os.path.dirname(path))
    listener = listen(path)
    st = os.stat(path)
    first = os.fork()
    if first:
        _, status = os.waitpid(first, 0)
        os._exit(0 if os.waitstatus_to_exitcode(status) == 0 else 1)
    os.setsid()
    if os.fork():
        os._exit(0)
    os.chdir("/")
    for name in ONE_THREAD:
        os.environ[name] = "1"
    try:
        zygote(listener, path, (st.st_dev, st.st_ino))
    finally:
        os._exit(0)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--zygote":
        start_zygote(sys.argv[2])
    serve(socket.socket(fileno=3).makefile("rwb"))


if __name__ == "__main__":
    main()
