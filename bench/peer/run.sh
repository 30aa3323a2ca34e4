#!/usr/bin/env bash
# Orvane next to its peer, LÖVE 11.4 (Debian's `love`), on the same X server
# and the same Mesa rasteriser: workloads as small games for both, run
# interleaved, several repetitions, medians with min–max. Run by hand (as
# root, to install what is missing), after building:
#   bench/peer/run.sh [build folder, default ./build]
# REPS sets the repetitions (default 5). Per-frame cost is the difference
# between a long and a short run, divided by the frames between them, so
# start-up drops out.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
DOVRIK="$BUILD/Orvane/dovrik"
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
REPS="${REPS:-5}"
FLAT_FRAMES="${FLAT_FRAMES:-2000}"

if [[ -z "${PEER_INSIDE_X:-}" ]]; then
  missing=()
  for p in love xvfb xauth time fonts-dejavu-core; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "== installing: ${missing[*]}" >&2
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  [[ -x "$DOVRIK" ]] || { echo "no $DOVRIK: build first (./dev.sh build)" >&2; exit 1; }
  exec env PEER_INSIDE_X=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$BUILD"
fi

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export ALSOFT_DRIVERS=null  # no sound card: both start OpenAL on its null device

# A game folder per engine and workload: Orvane's under data/, LÖVE's at the top.
for game in empty text glyphs fox; do
  mkdir -p "$WORK/orvane-$game/data" "$WORK/love-$game"
  cat "$HERE/orvane/$game.lua" "$HERE/orvane/tail.lua" > "$WORK/orvane-$game/data/wrap.lua"
  cp "$FONT" "$WORK/orvane-$game/data/Zuror.ttf"
  cat "$HERE/love/$game.lua" "$HERE/love/tail.lua" > "$WORK/love-$game/main.lua"
  cp "$HERE/love/conf.lua" "$WORK/love-$game/"
  cp "$FONT" "$WORK/love-$game/font.ttf"
done

# run ENGINE GAME FRAMES [NAME=VALUE...]: one run, the game's own settings in
# its environment; prints "cpu_seconds peak_kib".
run() {
  local engine=$1 game=$2 frames=$3 dir="$WORK/$1-$2"
  local settings=("${@:4}")
  local cmd=(love "$dir")
  if [[ $engine == orvane ]]; then
    cd "$dir"
    cmd=("$DOVRIK" --noreport)
  fi
  local TIMEFORMAT='%3U %3S'
  if ! { time env "${settings[@]}" QUIT_AFTER=$frames /usr/bin/time -o "$WORK/peak" -f "%M" "${cmd[@]}" \
           >"$WORK/log" 2>&1; } 2>"$WORK/cpu"; then
    echo "$engine $game failed:" >&2
    tail -n 20 "$WORK/log" >&2
    exit 1
  fi
  cd "$WORK"
  awk -v peak="$(cat "$WORK/peak")" '{ printf "%.3f %d\n", $1 + $2, peak }' "$WORK/cpu"
}

# Samples per measure and engine, one value a line.
record() { echo "$3" >> "$WORK/$1.$2"; }

per_frame() {  # ENGINE GAME SHORT LONG: CPU milliseconds per frame
  local short long
  short=$(run "$1" "$2" "$3" | cut -d' ' -f1)
  long=$(run "$1" "$2" "$4" | cut -d' ' -f1)
  awk -v s="$short" -v l="$long" -v n=$(($4 - $3)) 'BEGIN { printf "%.3f\n", (l - s) / n * 1000 }'
}

for ((rep = 1; rep <= REPS; ++rep)); do
  echo "== repetition $rep of $REPS" >&2
  for engine in orvane love; do
    record empty "$engine" "$(per_frame "$engine" empty 10 510)"
    record text "$engine" "$(per_frame "$engine" text 10 60)"
    record memory "$engine" "$(run "$engine" text 200 | awk '{ printf "%.1f\n", $2 / 1024 }')"
    record startup "$engine" "$(run "$engine" empty 1 | awk '{ printf "%.3f\n", $1 }')"
    # Glyph growth: 94 one-glyph texts at two sizes, first drawn in one frame
    # or one more a frame, 100 frames in all; whole runs, start-up included.
    for px in 300 800; do
      for mode in 0 1; do
        read -r cpu peak < <(run "$engine" glyphs 100 GLYPH_PX=$px ONE_A_FRAME=$mode)
        record "glyphs_cpu_${px}_$mode" "$engine" "$cpu"
        record "glyphs_mem_${px}_$mode" "$engine" "$(awk -v k="$peak" 'BEGIN { printf "%.1f\n", k / 1024 }')"
      done
    done
    read -r cpu peak < <(run "$engine" fox 20)
    record fox_cpu "$engine" "$cpu"
    record fox_mem "$engine" "$(awk -v k="$peak" 'BEGIN { printf "%.1f\n", k / 1024 }')"
  done
done

# Median and range of a sample file: "median min max".
summary() {
  sort -g "$1" | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    print m, v[1], v[NR] }'
}

row() {  # MEASURE LABEL UNIT DECIMALS
  read -r om omin omax < <(summary "$WORK/$1.orvane")
  read -r lm lmin lmax < <(summary "$WORK/$1.love")
  awk -v label="$2" -v unit="$3" -v d="$4" -v om="$om" -v omin="$omin" -v omax="$omax" \
      -v lm="$lm" -v lmin="$lmin" -v lmax="$lmax" 'BEGIN {
    v = "%." d "f"
    printf "| %s | " v " %s (" v "–" v ") | " v " %s (" v "–" v ") | %.2f |\n",
           label, om, unit, omin, omax, lm, unit, lmin, lmax, om / lm }'
}

# Resident size over a long text run, frame 100 against the last.
flat() {  # ENGINE
  local dir="$WORK/$1-text"
  local cmd=(love "$dir")
  [[ $1 == orvane ]] && { cd "$dir"; cmd=("$DOVRIK" --noreport); }
  REPORT_RSS=1 QUIT_AFTER=$FLAT_FRAMES "${cmd[@]}" 2>&1 | awk -v last="$FLAT_FRAMES" '/^rss / { r[$2] = $3 } END {
    printf "%.1f MiB at frame 100, %.1f MiB at frame %d (%+.1f%%)", r[100], r[last], last, (r[last] / r[100] - 1) * 100 }'
  cd "$WORK"
}
echo "== $FLAT_FRAMES text frames for each" >&2
orvane_flat="$(flat orvane)"
love_flat="$(flat love)"

echo
echo "$REPS repetitions, interleaved; median (min–max); ratio of the medians, Orvane / LÖVE."
echo "$(nproc) cores; Mesa $(dpkg-query -W -f='${Version}' libgl1-mesa-dri 2>/dev/null), llvmpipe under Xvfb."
echo
echo "| work | Orvane | LÖVE 11.4 | ratio |"
echo "|---|---|---|---|"
row empty "empty frame, CPU" ms 2
row text "1,000 text frames per frame, CPU" ms 1
row memory "peak memory with 1,000 text frames, 200 frames" MiB 0
row startup "start to first frame and exit, CPU" s 3
for px in 300 800; do
  row "glyphs_cpu_${px}_0" "94 one-glyph texts at $px px in one frame, 100 frames, CPU" s 2
  row "glyphs_mem_${px}_0" "the same, peak memory" MiB 0
  row "glyphs_cpu_${px}_1" "94 one-glyph texts at $px px one a frame, 100 frames, CPU" s 2
  row "glyphs_mem_${px}_1" "the same, peak memory" MiB 0
done
row fox_cpu "100 texts of 30 glyphs at 463–562 px, 20 frames, CPU" s 2
row fox_mem "the same, peak memory" MiB 0
echo
echo "Resident size with 1,000 text frames: Orvane $orvane_flat; LÖVE $love_flat."
