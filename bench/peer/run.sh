#!/usr/bin/env bash
# Orvane next to its peer, LÖVE 11.4 (Debian's `love`), on the same X server
# and the same Mesa rasteriser: workloads as small games for both, run
# interleaved, several repetitions, medians with min–max. LÖVE draws its
# texts both ways it offers: love.graphics.print each frame, and Text
# objects kept across frames as Orvane keeps its text frames. Run by hand
# (as root, to install what is missing), after building:
#   bench/peer/run.sh [build folder, default ./build]
# REPS sets the repetitions (default 5), CORES the cores both engines are
# pinned to (default 0-3), LP_NUM_THREADS llvmpipe's threads (default 4),
# FLAT_FRAMES the length of the resident-size run (default 10000), ROWS
# the workloads to run (default all: empty text glyphs300 glyphs800 fox
# flat). Frame costs are timed inside the game, from its tenth frame to its
# last.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
DOVRIK="$BUILD/Orvane/dovrik"
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
REPS="${REPS:-5}"
FLAT_FRAMES="${FLAT_FRAMES:-10000}"
CORES="${CORES:-0-3}"
export LP_NUM_THREADS="${LP_NUM_THREADS:-4}"
ROWS=" ${ROWS:-empty text glyphs300 glyphs800 fox flat} "
wants() { [[ $ROWS == *" $1 "* ]]; }

if [[ -z "${PEER_INSIDE_X:-}" ]]; then
  missing=()
  for p in love xvfb xauth time fonts-dejavu-core util-linux; do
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
mkdir -p "$WORK/love-bearings"
cp "$HERE/love/bearings.lua" "$WORK/love-bearings/main.lua"
cp "$HERE/love/conf.lua" "$FONT" "$WORK/love-bearings/"
mv "$WORK/love-bearings/$(basename "$FONT")" "$WORK/love-bearings/font.ttf"

# Where LÖVE's ink lies at each size, measured once, outside the timed runs.
fox_sizes=$(seq 463 562 | tr '\n' ' ')
BEARINGS_OUT="$WORK/bearings.lua" BEARING_SIZES="300 800 $fox_sizes" \
  love "$WORK/love-bearings" >"$WORK/log" 2>&1 || { cat "$WORK/log" >&2; exit 1; }
export BEARINGS="$WORK/bearings.lua"

# run ENGINE GAME FRAMES [NAME=VALUE...]: one run pinned to CORES, the
# game's own settings in its environment; prints "cpu_seconds peak_kib
# frame_cpu_ms slowest_frame_cpu_ms" (the last two as the game timed them).
run() {
  local engine=$1 game=$2 frames=$3 dir="$WORK/$1-$2"
  local settings=("${@:4}")
  local cmd=(love "$dir")
  if [[ $engine == orvane ]]; then
    cd "$dir"
    cmd=("$DOVRIK" --noreport)
  fi
  local TIMEFORMAT='%3U %3S'
  if ! { time env "${settings[@]}" QUIT_AFTER=$frames /usr/bin/time -o "$WORK/peak" -f "%M" \
           taskset -c "$CORES" "${cmd[@]}" >"$WORK/log" 2>&1; } 2>"$WORK/cpu"; then
    echo "$engine $game failed:" >&2
    tail -n 20 "$WORK/log" >&2
    exit 1
  fi
  cd "$WORK"
  local timed
  timed=$(awk '/^frame_cpu_ms / { f = $2 } /^slowest_frame_cpu_ms / { s = $2 }
               END { print f + 0, s + 0 }' "$WORK/log")
  awk -v peak="$(cat "$WORK/peak")" -v t="$timed" '{ printf "%.3f %d %s\n", $1 + $2, peak, t }' "$WORK/cpu"
}

# Samples per measure and engine, one value a line.
record() { echo "$3" >> "$WORK/$1.$2"; }

mib() { awk -v k="$1" 'BEGIN { printf "%.1f\n", k / 1024 }'; }

# The engines as they take turns: Orvane, then LÖVE with each text road.
RUNNERS=("orvane" "love LOVE_ROAD=print" "love LOVE_ROAD=text")
name_of() { case "$1" in orvane) echo orvane ;; *print) echo love ;; *) echo lovetext ;; esac; }

for ((rep = 1; rep <= REPS; ++rep)); do
  echo "== repetition $rep of $REPS" >&2
  wants empty && for engine in orvane love; do
    read -r _ _ ms _ < <(run "$engine" empty 510)
    record empty "$engine" "$ms"
    read -r cpu _ < <(run "$engine" empty 1)
    record startup "$engine" "$cpu"
  done
  wants text && for runner in "${RUNNERS[@]}"; do
    read -r engine road <<<"$runner"
    name=$(name_of "$runner")
    read -r _ peak ms _ < <(run "$engine" text 200 $road)
    record text "$name" "$ms"
    record memory "$name" "$(mib "$peak")"
  done
  # Glyph growth: 94 one-glyph texts at two sizes, first drawn in one frame
  # or one more a frame, 100 frames in all; whole runs, start-up included,
  # and the costliest frame.
  for px in 300 800; do
    wants "glyphs$px" || continue
    for mode in 0 1; do
      for runner in "${RUNNERS[@]}"; do
        read -r engine road <<<"$runner"
        name=$(name_of "$runner")
        read -r cpu peak _ slowest < <(run "$engine" glyphs 100 GLYPH_PX=$px ONE_A_FRAME=$mode $road)
        record "glyphs_cpu_${px}_$mode" "$name" "$cpu"
        record "glyphs_slowest_${px}_$mode" "$name" "$slowest"
        record "glyphs_mem_${px}_$mode" "$name" "$(mib "$peak")"
      done
    done
  done
  wants fox && for runner in "${RUNNERS[@]}"; do
    read -r engine road <<<"$runner"
    name=$(name_of "$runner")
    read -r cpu peak _ _ < <(run "$engine" fox 20 $road)
    record fox_cpu "$name" "$cpu"
    record fox_mem "$name" "$(mib "$peak")"
  done
done

# Median and range of a sample file: "median min max".
summary() {
  sort -g "$1" | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    print m, v[1], v[NR] }'
}

cell() {  # SAMPLES UNIT DECIMALS: "median unit (min–max)"
  read -r m lo hi < <(summary "$1")
  awk -v m="$m" -v lo="$lo" -v hi="$hi" -v unit="$2" -v d="$3" 'BEGIN {
    v = "%." d "f"; printf v " %s (" v "–" v ")", m, unit, lo, hi }'
}

ratio() { awk -v a="$(summary "$1" | cut -d' ' -f1)" -v b="$(summary "$2" | cut -d' ' -f1)" 'BEGIN { printf "%.2f", a / b }'; }

row() {  # MEASURE LABEL UNIT DECIMALS: LÖVE's Text road where the row has one
  [[ -s "$WORK/$1.orvane" ]] || return 0
  local text_cell="–" text_ratio="–"
  if [[ -s "$WORK/$1.lovetext" ]]; then
    text_cell=$(cell "$WORK/$1.lovetext" "$3" "$4")
    text_ratio=$(ratio "$WORK/$1.orvane" "$WORK/$1.lovetext")
  fi
  echo "| $2 | $(cell "$WORK/$1.orvane" "$3" "$4") | $(cell "$WORK/$1.love" "$3" "$4") |" \
       "$(ratio "$WORK/$1.orvane" "$WORK/$1.love") | $text_cell | $text_ratio |"
}

# Resident size over a long text run, frame 100 against the last.
flat() {  # ENGINE [NAME=VALUE...]
  local dir="$WORK/$1-text"
  local cmd=(love "$dir")
  [[ $1 == orvane ]] && { cd "$dir"; cmd=("$DOVRIK" --noreport); }
  env "${@:2}" REPORT_RSS=1 QUIT_AFTER=$FLAT_FRAMES taskset -c "$CORES" "${cmd[@]}" 2>&1 |
    awk -v last="$FLAT_FRAMES" '/^rss / { r[$2] = $3 } END {
    printf "%.1f MiB at frame 100, %.1f MiB at frame %d (%+.1f%%)", r[100], r[last], last, (r[last] / r[100] - 1) * 100 }'
  cd "$WORK"
}
if wants flat; then
  echo "== $FLAT_FRAMES text frames for each" >&2
  orvane_flat="$(flat orvane)"
  love_flat="$(flat love LOVE_ROAD=print)"
  lovetext_flat="$(flat love LOVE_ROAD=text)"
fi

if compgen -G "$WORK/*.orvane" >/dev/null; then
  echo
  echo "$REPS repetitions, interleaved; median (min–max); ratio of the medians, Orvane / LÖVE."
  echo "$(nproc) cores, both engines pinned to cores $CORES, LP_NUM_THREADS=$LP_NUM_THREADS;" \
       "Mesa $(dpkg-query -W -f='${Version}' libgl1-mesa-dri 2>/dev/null), llvmpipe under Xvfb."
  echo "Frame costs are timed inside each game (frame 10 to the last); the other CPU rows are whole runs."
  echo
  echo "| work | Orvane | LÖVE 11.4, print | ratio | LÖVE 11.4, Text objects | ratio |"
  echo "|---|---|---|---|---|---|"
  row empty "empty frame, CPU" ms 3
  row startup "start to first frame and exit, CPU" s 3
  row text "1,000 texts, a frame, CPU" ms 2
  row memory "peak memory with 1,000 texts, 200 frames" MiB 0
  for px in 300 800; do
    row "glyphs_cpu_${px}_0" "94 one-glyph texts at $px px in one frame, 100 frames, CPU" s 2
    row "glyphs_slowest_${px}_0" "the same, the frame they first show in, CPU" ms 0
    row "glyphs_mem_${px}_0" "the same, peak memory" MiB 0
    row "glyphs_cpu_${px}_1" "94 one-glyph texts at $px px one a frame, 100 frames, CPU" s 2
    row "glyphs_mem_${px}_1" "the same, peak memory" MiB 0
  done
  row fox_cpu "100 texts of 31 distinct glyphs (41 characters) at 463–562 px, 20 frames, CPU" s 2
  row fox_mem "the same, peak memory" MiB 0
fi
if wants flat; then
  echo
  echo "Resident size with 1,000 texts: Orvane $orvane_flat; LÖVE print $love_flat;" \
       "LÖVE Text objects $lovetext_flat."
fi
