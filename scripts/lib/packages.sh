# Sourced by the scripts that build: installs the Debian packages they need
# when they are missing, and says which. Nothing is installed when all are
# there, so a machine set up by hand is left alone.
#
#   need_packages WHO PACKAGE...     WHO names the script in what it prints
#
# apt-get runs as root: directly when this is root, through sudo otherwise.
# On a system without dpkg it only names what it could not check.

need_packages() {
  local who="$1"
  shift
  if ! command -v dpkg-query >/dev/null; then
    echo "$who: not a Debian system; make sure these are installed: $*" >&2
    return 0
  fi
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  local sudo=()
  if ((EUID != 0)); then
    command -v sudo >/dev/null || {
      echo "$who: needs ${missing[*]}; install them as root: apt-get install ${missing[*]}" >&2
      return 1
    }
    sudo=(sudo)
  fi
  local arch
  for p in "${missing[@]}"; do
    if [[ "$p" == *:* ]]; then
      arch="${p#*:}"
      dpkg --print-foreign-architectures | grep -qx "$arch" || "${sudo[@]}" dpkg --add-architecture "$arch"
    fi
  done
  echo "$who: installing ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# What building the door and running its test suite needs; the optional
# packages let the tests that use them run instead of being skipped.
QS_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libncurses-dev ca-certificates libpq-dev)
QS_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev socat telnet faketime tmux python3
                  util-linux postgresql chromium fonts-dejavu-core acl)
