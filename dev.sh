#!/usr/bin/env bash
# Orvane developer entry point: ./dev.sh build | ./dev.sh run | ./dev.sh test
# Each command installs whatever is missing, builds, then runs.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="${ORVANE_BUILD_DIR:-$ROOT/build}"
CACHE="${ORVANE_CACHE_DIR:-$ROOT/.cache}"
JOBS="$(nproc)"

PACKAGES=(
  build-essential cmake pkg-config dpkg-dev python3
  libsdl2-dev libx11-dev libxi-dev libxkbfile-dev
  libopenal-dev libsndfile1-dev
  libglew-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  libboost-dev
  libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev
  libbox2d-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils fonts-dejavu-core dbus-daemon
  imagemagick sox libstb-dev
  clang libclang-rt-14-dev
)

log() { printf '== %s\n' "$*" >&2; }

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  if ((${#missing[@]})); then
    log "installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# Debian's source repositories, beside its binary ones, for apt-get source.
enable_deb_src() {
  grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/ && return 0
  log "adding deb-src entries beside the deb ones"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" ]] && grep -q 'debian' "$f" && sed -i 's/^Types: deb$/Types: deb deb-src/' "$f"
  done
  if [[ -f /etc/apt/sources.list ]] && grep -qE '^deb ' /etc/apt/sources.list; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > /etc/apt/sources.list.d/orvane-deb-src.list
  fi
  apt-get update -qq
}

# The name of the .dsc file apt-get source would fetch for a source package
# ("name" or "name=version"): it carries Debian's whole version.
source_dsc() {
  # A version Debian does not serve is a failure of apt-get's: nothing printed.
  { apt-get source --print-uris -qq "$1" 2>/dev/null || true; } | awk '$2 ~ /\.dsc$/ { print $2; exit }'
}

# The version of Debian's source package $1 that our patches were made for.
pinned_version() {
  awk -v name="$1" '$1 == name { print $2 }' "$ROOT/tools/debian-sources.txt"
}

# Debian's source package $1, with Debian's patches applied, unpacked into
# $CACHE/$1; $2 is a path the source must hold. The version our patches were
# made for is fetched while Debian serves it; where Debian serves another
# only, that one is fetched and the build tries the patches on it, naming
# both versions if one does not apply. Its .ready names the version fetched.
fetch_source() {
  local name="$1" expect="$2" dest="$CACHE/$1"
  local pinned want
  pinned="$(pinned_version "$name")"
  [[ -n "$pinned" ]] || { echo "no version of $name in tools/debian-sources.txt" >&2; exit 1; }
  # A .dsc's name leaves out the epoch.
  want="${name}_${pinned#*:}.dsc"
  [[ -f "$dest/.ready" && "$(cat "$dest/.ready")" == "$want" ]] && return 0
  enable_deb_src
  local dsc
  dsc="$(source_dsc "$name=$pinned")"
  [[ "$dsc" == "$want" ]] || { apt-get update -qq; dsc="$(source_dsc "$name=$pinned")"; }
  # apt-get also takes a version for the start of a longer one.
  local ask="$name=$pinned"
  if [[ "$dsc" != "$want" ]]; then
    ask="$name"
    dsc="$(source_dsc "$name")"
    [[ -n "$dsc" ]] || { echo "no source package $name" >&2; exit 1; }
    log "Debian no longer serves $name $pinned, which our patches were made for; trying them on ${dsc%.dsc}"
  fi
  [[ -f "$dest/.ready" && "$(cat "$dest/.ready")" == "$dsc" ]] && return 0
  local work="$CACHE/$name-src"
  rm -rf "$work" "$dest"
  mkdir -p "$work"
  log "fetching the $name source (${dsc%.dsc})"
  (cd "$work" && apt-get source -qq "$ask" >/dev/null 2>&1) || {
    apt-get update -qq && (cd "$work" && apt-get source -qq "$ask" >/dev/null)
  }
  local dir
  dir="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$name-*" | head -n1)"
  [[ -n "$dir" && -e "$dir/$expect" ]] || { echo "$name source not found" >&2; exit 1; }
  mv "$dir" "$dest"
  rm -rf "$work"
  echo "$dsc" > "$dest/.ready"
}

# luabind: Debian's binary package is built against Lua 5.2, so we take the
# source package (with Debian's patches) and compile it against LuaJIT.
# LuaJIT: Debian's 2.1 snapshot, compiled with patches of ours
# (tools/luajit.cmake).
fetch_sources() {
  fetch_source luabind luabind/luabind.hpp
  fetch_source luajit src/luajit.h
}

setup() {
  if [[ $EUID -ne 0 ]]; then
    echo "dev.sh installs system packages and must run as root" >&2
    exit 1
  fi
  install_packages
  fetch_sources
}

# Extra arguments go to the build: `test` builds its programs only.
build() {
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DORVANE_LUABIND_SOURCE="$CACHE/luabind" -DORVANE_LUAJIT_SOURCE="$CACHE/luajit" >/dev/null
  cmake --build "$BUILD" -j "$JOBS" "$@"
}

# The same project once more with AddressSanitizer (leak detection on) and
# UBSan, in a folder of its own; every test program, and the dovrik that the
# engine tests drive, comes from it. Suppressions: tests/sanitizers/.
SANITIZE_BUILD="${ORVANE_SANITIZE_BUILD_DIR:-$BUILD-asan}"

build_sanitized() {
  cmake -S "$ROOT" -B "$SANITIZE_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_SANITIZE=ON \
        -DORVANE_LUABIND_SOURCE="$CACHE/luabind" -DORVANE_LUAJIT_SOURCE="$CACHE/luajit" >/dev/null
  cmake --build "$SANITIZE_BUILD" -j "$JOBS" --target test_programs
}

# Every test passes on its first try: no retries.
run_tests() {
  local dir="$1"
  shift
  # Tests that need a window get their own X server; nothing needs a sound card.
  # -noreset: an X server resets whenever its last client leaves, and a test
  # that connects during that reset finds no display.
  # A session bus, as a desktop has, for SDL's video start to find (dovrik
  # also starts without one: GameEndWithoutASessionBus).
  # Twice as many tests as cores: most spend half their time or more waiting
  # (for an X server, a game's frames, a child), and those that move a
  # server's focus have one of their own (tests/CMakeLists.txt).
  dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --test-dir "$dir" --output-on-failure -j "$((2 * JOBS))" "$@"
}

# The one exception to first-try passing: LeakSanitizer's own tracer crashes
# at roughly one exit in thousands, after a test passed (or in a dovrik that
# an engine test started, as it exited) and with no report of ours. Such a
# test runs once more; any other failure, or a second crash, fails the leg.
run_sanitized_tests() {
  local junit="$1/Testing/sanitized-results.xml" again
  run_tests "$1" --output-junit "$junit" && return 0
  again="$(python3 "$ROOT/tools/tracer_crash_reruns.py" "$junit")" || return 1
  run_tests "$1" -R "$again"
}

# Runs a stage and logs how long it took.
timed() {
  local start=$SECONDS
  "$@"
  log "$* took $((SECONDS - start))s"
}

# The picture readers' fuzz target: its own clang build (libFuzzer with
# address and undefined-behaviour checks), started from the files the image
# tests decode, for a bounded time.
FUZZ_BUILD="${ORVANE_FUZZ_BUILD_DIR:-$BUILD-fuzz}"
FUZZ_SECONDS="${ORVANE_FUZZ_SECONDS:-60}"

run_image_fuzz() {
  CC=clang CXX=clang++ cmake -S "$ROOT/tests/fuzz" -B "$FUZZ_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$FUZZ_BUILD" -j "$JOBS" >/dev/null
  local seeds="$FUZZ_BUILD/seeds" corpus="$FUZZ_BUILD/corpus" findings="$FUZZ_BUILD/findings"
  rm -rf "$seeds" "$findings"
  mkdir -p "$seeds" "$corpus" "$findings"
  ORVANE_IMAGE_CORPUS="$seeds" "$BUILD/tests/wexel_tests" \
    --gtest_filter='Image*:Bmp*:Tga*:Gif*:Png*:Jpeg*:-*DeathTest*' >/dev/null 2>&1
  log "fuzzing the image readers for ${FUZZ_SECONDS}s"
  # libpng reports every broken input on stderr: keep that out of the log
  # unless something is found.
  # A fixed seed keeps CI repeatable; ORVANE_FUZZ_SEED explores further by hand.
  if ! "$FUZZ_BUILD/image_fuzz" -seed="${ORVANE_FUZZ_SEED:-1}" \
      -max_total_time="$FUZZ_SECONDS" -max_len=65536 -timeout=60 \
      -rss_limit_mb=2560 -artifact_prefix="$findings/" "$corpus" "$seeds" 2>"$FUZZ_BUILD/fuzz.log"; then
    grep -v '^libpng ' "$FUZZ_BUILD/fuzz.log" | tail -n 60 >&2
    echo "image fuzzing found a fault; the input is in $findings" >&2
    return 1
  fi
  grep -E '^Done [0-9]+ runs' "$FUZZ_BUILD/fuzz.log" >&2 || true
}

run_game() {
  local game="$BUILD/game"
  if [[ ! -x "$game/dovrik" ]]; then
    echo "The game executable is not built yet: only the libraries and their tests exist so far."
    return 0
  fi
  cd "$game"
  if [[ -n "${DISPLAY:-}" ]]; then
    ./dovrik
  else
    local shot="$BUILD/screenshot.png"
    "$ROOT/tools/run_headless.sh" "$shot"
    echo "No display: ran the sample game under Xvfb until it showed a frame. Screenshot: $shot"
  fi
}

# Sourced (by the tests of the build's tools), it defines its functions only.
[[ "${BASH_SOURCE[0]}" == "$0" ]] || return 0

case "${1:-}" in
  run) setup; build; run_game ;;
  test)
    setup
    timed build --target test_programs
    timed run_image_fuzz
    timed run_tests "$BUILD"
    timed build_sanitized
    timed run_sanitized_tests "$SANITIZE_BUILD"
    ;;
  setup) setup ;;
  build) setup; build ;;
  *) echo "usage: $0 build|run|test" >&2; exit 2 ;;
esac
