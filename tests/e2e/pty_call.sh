#!/usr/bin/env bash
# One whole call on a pty, as a BBS that runs the door in a pseudo-terminal
# makes it: the caller's session is the door's standard input and output.
# The caller answers Y, types a line and presses Enter; the line must be the
# wall's newest and the door must end with exit code 0.
#
#   tests/e2e/pty_call.sh path/to/build
#
# The build may be for another machine: with binfmt_misc and qemu-user its
# programs run as they are.
# Exit 0 when all is right, 1 on a difference, 77 when python3 is missing.
set -euo pipefail
build=$(realpath "${1:?usage: $0 path/to/build}")
command -v python3 >/dev/null || { echo "python3 is missing"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/qscfg" new >/dev/null

python3 - "$build/quipstack" <<'PY'
import os, pty, select, sys, time

door = sys.argv[1]
line = "A line from a caller on a pty"
pid, fd = pty.fork()
if pid == 0:
    os.environ["FOSSIL_COM1"] = "stdio"
    os.execv(door, [door, "/1", "/38400", "/N1", "/T10", "Pty Caller"])

seen = b""
def wait_for(text, limit=60.0):
    global seen
    end = time.monotonic() + limit
    while text not in seen:
        left = end - time.monotonic()
        if left <= 0:
            sys.exit(f"pty call: no {text!r} from the door; it sent {seen[-300:]!r}")
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                sys.exit(f"pty call: the door hung up before {text!r}; it sent {seen[-300:]!r}")
            seen += chunk

wait_for(b"to the wall? ")
os.write(fd, b"Y")
seen = b""
wait_for(b"\x1b[", 30)  # the field is drawn after the answer
os.write(fd, line.encode() + b"\r")
# Read what is left until the door closes the line.
while True:
    ready, _, _ = select.select([fd], [], [], 60)
    if not ready:
        sys.exit("pty call: the door did not end")
    try:
        if not os.read(fd, 4096):
            break
    except OSError:
        break
_, status = os.waitpid(pid, 0)
code = os.waitstatus_to_exitcode(status)
if code != 0:
    sys.exit(f"pty call: the door ended with {code}")
wall = open("quipstak.dat", "rb").read().decode("ascii").splitlines()
if not wall or wall[-1] != line:
    sys.exit(f"pty call: the wall ends with {wall[-1:]!r}")
print(f"pty call: the line is on the wall ({len(seen)} bytes from the door)")
PY
