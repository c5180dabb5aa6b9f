#!/usr/bin/env bash
# The README's two commands on a machine that has nothing but Debian and git:
# a scratch Debian root is made with debootstrap, this repository is cloned
# into it, and there, as root, `scripts/demo.sh` runs a local call (answered
# N) and `scripts/test.sh` passes the whole suite, each installing what it
# needs. Slow (a few minutes) and needs Debian's mirror, so CI does not run
# it; run it as root before changing what the commands install.
#
#   scripts/check-fresh-machine.sh [scratch-dir]     (default: a new directory under /var/tmp)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
((EUID == 0)) || { echo "check-fresh-machine: run as root (debootstrap and chroot)" >&2; exit 1; }
# shellcheck source=lib/packages.sh
source "$root/scripts/lib/packages.sh"
need_packages check-fresh-machine debootstrap
scratch="${1:-$(mktemp -d /var/tmp/qs-fresh.XXXXXX)}"
mirror="${QS_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
say() { echo "check-fresh-machine: $*"; }

mounted=()
cleanup() {
  local m
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT

if [[ ! -x "$scratch/usr/bin/git" ]]; then
  say "a Debian 12 root with git in $scratch"
  debootstrap --variant=minbase --include=git,ca-certificates bookworm "$scratch" "$mirror" >"$scratch.debootstrap.log" 2>&1 ||
    { tail -n 20 "$scratch.debootstrap.log"; exit 1; }
fi
for m in proc sys dev dev/pts; do
  mkdir -p "$scratch/$m"
  case "$m" in
    proc) mount -t proc proc "$scratch/proc" ;;
    sys) mount -t sysfs sysfs "$scratch/sys" ;;
    dev) mount --bind /dev "$scratch/dev" ;;
    dev/pts) mount --bind /dev/pts "$scratch/dev/pts" ;;
  esac
  mounted+=("$scratch/$m")
done
cp /etc/resolv.conf "$scratch/etc/resolv.conf" 2>/dev/null || true

say "cloning the repository as it is committed"
rm -rf "$scratch/root/quipstack"
git -c advice.detachedHead=false clone -q --no-local "$root" "$scratch/root/quipstack"

inside() { chroot "$scratch" /usr/bin/env -i HOME=/root TERM=xterm-256color PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 bash -c "cd /root/quipstack && $1"; }

say "the demo: scripts/demo.sh, answered N"
# A key every two seconds until the door has ended: keys typed before it
# starts are dropped as a door drops them, the first one after ends the call.
inside '(while sleep 2; do printf N; done) | script -qec scripts/demo.sh /dev/null > /root/demo.out 2>&1'
grep -q "Quipstack" "$scratch/root/demo.out" || { say "the demo showed no wall"; tail -c 2000 "$scratch/root/demo.out"; exit 1; }
say "the demo ran"

say "the tests: scripts/test.sh"
inside 'set -o pipefail; scripts/test.sh 2>&1 | tail -n 25'
say "all passed"
