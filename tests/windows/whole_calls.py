#!/usr/bin/env python3
"""Whole calls to the Windows door under wine, beside the Linux door.

    tests/windows/whole_calls.py LINUX_BUILD WINDOWS_BUILD [--wakeups SECONDS]

Each call is started as a telnet BBS starts it: the BBS takes the caller's
connection on loopback, writes DOOR32.SYS with the socket on line 2 into the
node's directory and runs the door with /D<that directory>, the socket
inherited, in the wall's directory. On Linux this script is that BBS; on
Windows it is tests/windows/test_bbs.exe under wine64. The caller is this
script on a plain socket.

  - the same calls on both machines (a line added, none, a line edited in
    the field): the caller receives the same bytes, and the two walls are
    the same bytes after the call;
  - a caller who hangs up halfway through typing a line: both walls keep
    the half-typed line;
  - three Windows nodes saving into one wall at once: no line is lost;
  - qsmon.exe lists a waiting Windows door.

With --wakeups it also counts how often a door waiting for the caller's
answer wakes (the context switches of its process, read from /proc; wine's
own threads count too), on each machine, and prints the figures.

Exit 0 when all is right, 1 on a difference.
"""
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

WALL = b"First line\r\nSecond line\r\n"
QUESTION = b"to the wall? "
FIELD = b"\xf9\xf9\xf9"
failures = []


def check(ok, what):
    print(("ok:   " if ok else "FAIL: ") + what)
    if not ok:
        failures.append(what)


class Caller:
    """The caller's end of the connection: what the door sent, and keys."""

    def __init__(self, sock):
        self.sock = sock
        self.seen = b""

    def wait_for(self, text, limit=60.0):
        end = time.monotonic() + limit
        while text not in self.seen:
            left = end - time.monotonic()
            ready, _, _ = select.select([self.sock], [], [], max(left, 0))
            if not ready:
                raise RuntimeError(f"no {text!r} from the door; it sent {self.seen[-300:]!r}")
            chunk = self.sock.recv(4096)
            if not chunk:
                raise RuntimeError(f"the door hung up before {text!r}; it sent {self.seen[-300:]!r}")
            self.seen += chunk

    def type(self, keys):
        self.sock.sendall(keys)

    def read_to_end(self, limit=60.0):
        end = time.monotonic() + limit
        while True:
            ready, _, _ = select.select([self.sock], [], [], max(end - time.monotonic(), 0))
            if not ready:
                raise RuntimeError("the door did not hang up")
            chunk = self.sock.recv(4096)
            if not chunk:
                break
            self.seen += chunk
        self.sock.close()

    def hang_up(self):
        self.sock.close()


def door32(handle, node):
    lines = ["2", str(handle), "38400", "Test BBS 1.0", "12", "Real Name", "TESTER", "100", "30", "1", str(node)]
    return "".join(line + "\r\n" for line in lines).encode()


class LinuxBbs:
    """The BBS on Linux: the accepted socket's descriptor on line 2."""

    def __init__(self, build, work):
        self.build = build
        self.work = work

    def make_wall(self, wall):
        os.makedirs(wall, exist_ok=True)
        subprocess.run([os.path.join(self.build, "qscfg"), "new"], cwd=wall, check=True, stdout=subprocess.DEVNULL)

    def call(self, node_dir, wall, node=1):
        os.makedirs(node_dir, exist_ok=True)
        listener = socket.create_server(("127.0.0.1", 0))
        caller = socket.create_connection(listener.getsockname())
        accepted, _ = listener.accept()
        listener.close()
        with open(os.path.join(node_dir, "DOOR32.SYS"), "wb") as f:
            f.write(door32(accepted.fileno(), node))
        door = subprocess.Popen([os.path.join(self.build, "quipstack"), "/D" + node_dir], cwd=wall,
                                pass_fds=[accepted.fileno()], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        accepted.close()
        return Caller(caller), door.wait, door.pid


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class WindowsBbs:
    """tests/windows/test_bbs.exe under wine64, in the build's own prefix."""

    def __init__(self, build, work):
        self.build = build
        self.work = work
        wine = shutil.which("wine64", path="/usr/lib/wine:/usr/lib64/wine:" + os.environ.get("PATH", ""))
        if not wine:
            sys.exit("whole calls: wine64 is missing")
        self.wine = wine
        self.env = dict(os.environ, WINEPREFIX=os.path.join(build, "wine"), WINEDEBUG="-all")

    def run(self, *args, cwd):
        subprocess.run([self.wine, *args], cwd=cwd, check=True, env=self.env, stdout=subprocess.DEVNULL)

    def make_wall(self, wall):
        os.makedirs(wall, exist_ok=True)
        self.run(os.path.join(self.build, "qscfg.exe"), "new", cwd=wall)

    def call(self, node_dir, wall, node=1):
        bbs = subprocess.Popen([self.wine, os.path.join(self.build, "test_bbs.exe"),
                                "--door", windows_path(os.path.join(self.build, "quipstack.exe")),
                                "--node", windows_path(node_dir), "--wall", windows_path(wall),
                                "--number", str(node)],
                               env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True,
                               stderr=open(node_dir + ".stderr", "w"))
        said = bbs.stdout.readline().split()
        if said[:1] != ["listening"]:
            raise RuntimeError(f"test_bbs did not listen: {said}")
        caller = Caller(socket.create_connection(("127.0.0.1", int(said[1]))))
        started = bbs.stdout.readline().split()
        if started[:2] != ["door", "started"]:
            raise RuntimeError(f"test_bbs did not start the door: {started}")

        def wait():
            ended = bbs.stdout.read().split()
            bbs.wait()
            return int(ended[2]) if ended[:2] == ["door", "ended"] else -1

        return caller, wait, self.door_pid(node_dir)

    def qsmon(self):
        done = subprocess.run([self.wine, os.path.join(self.build, "qsmon.exe")], env=self.env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout + done.stderr

    def start_baseline(self, seconds):
        return subprocess.Popen([self.wine, os.path.join(self.build, "one_second_waits.exe"), str(seconds)],
                                env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)

    @staticmethod
    def door_pid(node_dir):
        """The Linux process wine runs the door in, found by its /D argument."""
        wanted = ("/D" + windows_path(node_dir)).encode()
        return find_process(lambda args: wanted in args)


def find_process(matches):
    """The Linux process whose arguments match: wine shows a Windows
    program's own command line there."""
    for _ in range(500):
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    args = f.read().rstrip(b"\0").split(b"\0")
            except OSError:
                continue
            if args and matches(args):
                return int(pid)
        time.sleep(0.01)
    raise RuntimeError("the program's process was not found")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def new_wall(bbs, wall):
    bbs.make_wall(wall)
    with open(os.path.join(wall, "quipstak.dat"), "wb") as f:
        f.write(WALL)


def open_field(bbs, work, node=1):
    """A call on a fresh wall whose caller has answered Y: the field is up."""
    wall = os.path.join(work, "wall")
    if not os.path.exists(wall):
        new_wall(bbs, wall)
    caller, wait, pid = bbs.call(os.path.join(work, f"node{node}"), wall, node)
    caller.wait_for(QUESTION)
    caller.type(b"Y")
    caller.wait_for(FIELD)
    return caller, wait, os.path.join(wall, "quipstak.dat")


# The same calls made on both machines: what the caller types after the
# question, what the caller types in the field it opens, and how the line
# the wall then ends with begins (nothing: no line is added).
SAME_CALLS = [
    ("a line added", b"Y", b"The same line on both machines\r", b"The same line on both machines\r\n"),
    ("no line", b"N", None, None),
    ("a line edited in the field, a byte beyond ASCII typed", b"Y", b"Typo\x08\x08po fixed \xb0\r", b"Typo fixed"),
]


def same_call(bbs, work, answer, typed):
    """A caller answers the question and, when the field opens, types."""
    wall = os.path.join(work, "wall")
    new_wall(bbs, wall)
    caller, wait, _ = bbs.call(os.path.join(work, "node1"), wall)
    caller.wait_for(QUESTION)
    caller.type(answer)
    if typed is not None:
        caller.wait_for(FIELD)
        caller.type(typed)
    caller.read_to_end()
    return caller.seen, wait(), read(os.path.join(wall, "quipstak.dat"))


def hang_up_mid_line(bbs, work, half):
    caller, wait, wall = open_field(bbs, work)
    caller.type(half)
    caller.wait_for(half)  # echoed: the door has the keys
    caller.hang_up()
    code = wait()
    return code, read(wall)


def three_nodes(bbs, work):
    calls = [open_field(bbs, work, n) for n in (1, 2, 3)]
    lines = [f"Line from node {n}".encode() for n in (1, 2, 3)]
    for (caller, _, _), line in zip(calls, lines):
        caller.type(line)
        caller.wait_for(line)
    for caller, _, _ in calls:  # all three press Enter at once
        caller.type(b"\r")
    codes = []
    for caller, wait, _ in calls:
        caller.read_to_end()
        codes.append(wait())
    return codes, lines, read(calls[0][2])


def monitor_lists_the_door(bbs, work):
    """qsmon, run while a door waits at its question: its list of doors."""
    wall = os.path.join(work, "wall")
    new_wall(bbs, wall)
    caller, wait, _ = bbs.call(os.path.join(work, "node1"), wall)
    caller.wait_for(QUESTION)
    listed = bbs.qsmon()
    caller.hang_up()
    wait()
    return listed


def context_switches(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/status") as f:
            for line in f:
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    total += int(line.split()[1])
    return total


def baseline_wakeups(bbs, seconds):
    """Wake-ups a second of a program that waits a second at a time."""
    program = bbs.start_baseline(int(seconds) + 3)
    pid = find_process(lambda args: args[0].endswith(b"one_second_waits.exe"))
    time.sleep(1)
    before = context_switches(pid)
    time.sleep(seconds)
    rate = (context_switches(pid) - before) / seconds
    program.wait()
    return rate


def wakeups(bbs, work, seconds):
    """Wake-ups a second of a door waiting at its question."""
    wall = os.path.join(work, "wall")
    new_wall(bbs, wall)
    caller, wait, pid = bbs.call(os.path.join(work, "node1"), wall)
    caller.wait_for(QUESTION)
    time.sleep(1)  # past the question's own output
    before = context_switches(pid)
    time.sleep(seconds)
    rate = (context_switches(pid) - before) / seconds
    caller.hang_up()
    wait()
    return rate


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    linux = os.path.abspath(sys.argv[1])
    windows = os.path.abspath(sys.argv[2])
    wake_seconds = float(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[3] == "--wakeups" else 0
    work = tempfile.mkdtemp(prefix="qs-windows-calls-")
    try:
        machines = {"linux": LinuxBbs(linux, work), "windows": WindowsBbs(windows, work)}
        for n, (what, answer, typed, last_line) in enumerate(SAME_CALLS):
            got = {name: same_call(bbs, os.path.join(work, f"{name}-same{n}"), answer, typed)
                   for name, bbs in machines.items()}
            (linux_bytes, linux_code, linux_wall), (windows_bytes, windows_code, windows_wall) = \
                got["linux"], got["windows"]
            check(linux_code == windows_code == 0, f"{what}: both doors end with 0 "
                  f"(Linux {linux_code}, Windows {windows_code})")
            check(windows_bytes == linux_bytes, f"{what}: the caller receives the same {len(linux_bytes)} "
                  f"bytes from both doors (Windows sent {len(windows_bytes)})")
            added = linux_wall[len(WALL):] if linux_wall.startswith(WALL) else None
            check(windows_wall == linux_wall and added is not None and
                  (added.startswith(last_line) if last_line else added == b""),
                  f"{what}: both walls are the same bytes (the line added: {added!r})")
            if windows_bytes != linux_bytes:
                for name in machines:
                    with open(os.path.join(work, f"{name}-same{n}.bytes"), "wb") as f:
                        f.write(got[name][0])
                print(f"      what each caller received is kept in {work}/*-same{n}.bytes")

        half = b"Half a li"
        cut = {name: hang_up_mid_line(bbs, os.path.join(work, name + "-cut"), half) for name, bbs in machines.items()}
        check(cut["windows"][1] == cut["linux"][1] == WALL + half + b"\r\n",
              f"a hang-up halfway through the line keeps {half!r} on both walls "
              f"(Windows wall ends {cut['windows'][1][-20:]!r})")

        codes, lines, wall = three_nodes(machines["windows"], os.path.join(work, "windows-three"))
        stored = wall.split(b"\r\n")
        check(all(l in stored for l in lines) and codes == [0, 0, 0],
              f"three Windows nodes saving at once keep every line (exit codes {codes})")

        code, listed = monitor_lists_the_door(machines["windows"], os.path.join(work, "windows-monitor"))
        rows = [row.split() for row in listed.splitlines()]
        check(code == 0 and any(row[:2] == ["1", "Tester"] for row in rows),
              f"qsmon.exe lists the waiting Windows door, node 1 and its caller (it said {listed!r})")

        if wake_seconds:
            for name, bbs in machines.items():
                rate = wakeups(bbs, os.path.join(work, name + "-idle"), wake_seconds)
                print(f"figure: a waiting {name} door: {rate:.2f} context switches a second "
                      f"(over {wake_seconds:g} s)")
            rate = baseline_wakeups(machines["windows"], wake_seconds)
            print(f"figure: a Windows program waiting a second at a time, under wine: {rate:.2f} "
                  "context switches a second (each wait is also a round trip to wineserver)")
    except RuntimeError as e:
        check(False, str(e))
    if failures:
        print(f"whole calls: {len(failures)} failed; the calls' files are kept in {work}")
        return 1
    shutil.rmtree(work, ignore_errors=True)
    print("whole calls: all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
