# What the project's scripts share, sourced by them: installing the Debian
# packages that are missing, and starting a virtual X display.
# shellcheck shell=bash

# Installs those of the named Debian packages that are not installed yet,
# through sudo when not run as root.
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${missing[@]}"
}

# Starts Xvfb on a display it finds free, with one screen of the given size
# and its log in FOLDER; further arguments go to Xvfb. Sets DISPLAY and
# xvfb_pid; the caller ends it. Fails, showing Xvfb's log, when no display
# came up.
start_xvfb() {  # folder WIDTHxHEIGHTxDEPTH [Xvfb options...]
  local folder="$1" screen="$2"
  shift 2
  # Xvfb picks a free display itself and writes its number to descriptor 3.
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp "$@" 3>"$folder/display" \
    >"$folder/xvfb.log" 2>&1 &
  # shellcheck disable=SC2034  # the caller's, to end it
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$folder/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$folder/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$folder/xvfb.log" >&2
    return 1
  fi
  DISPLAY=":$(tr -d '[:space:]' <"$folder/display")"
  export DISPLAY
}

# Prints --fresh when the build folder holds anything found in another
# Windows SDK than $VENDROLA_WINDOWS_SDK (an older recipe's): everything is
# then looked for again.
sdk_fresh() {  # build folder
  local cache="$1/CMakeCache.txt"
  [ -f "$cache" ] || return 0
  if grep -E '^[A-Za-z0-9_]+:(PATH|FILEPATH|STRING|UNINITIALIZED)=.*/windows-sdk/' "$cache" |
    grep -vqF "=$VENDROLA_WINDOWS_SDK"; then
    echo --fresh
  fi
}

# apt-get source needs a deb-src entry for the suite the machine runs.
ensure_deb_src() {
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  [ -n "$(apt-cache showsrc qt6-base 2>/dev/null)" ] && return 0
  . /etc/os-release
  local uri
  uri="$(grep -hoE '^URIs: *[^ ]+' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1 | awk '{print $2}')"
  [ -n "$uri" ] || uri="$(awk '$1 == "deb" && $3 == "'"$VERSION_CODENAME"'" {print $2; exit}' /etc/apt/sources.list 2>/dev/null)"
  printf 'Types: deb-src\nURIs: %s\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "${uri:-http://deb.debian.org/debian}" "$VERSION_CODENAME" "$VERSION_CODENAME" |
    "${sudo[@]+"${sudo[@]}"}" tee /etc/apt/sources.list.d/vendrola-src.sources >/dev/null
  "${sudo[@]+"${sudo[@]}"}" apt-get update -qq
}
