#!/usr/bin/env bash
# Orvane next to its peer, LÖVE 11.4 (Debian's `love`), on the same X server
# and the same Mesa rasteriser: workloads as small games for both, run
# interleaved and pinned to the same cores, several repetitions, medians
# with min–max and the ratios of the medians. README.md says what each row
# compares. Run by hand (as root, to install what is missing), after
# building:
#   bench/peer/run.sh [build folder, default ./build]
# REPS sets the repetitions (default 5), CORES the cores both engines are
# pinned to (default 0-3), LP_NUM_THREADS llvmpipe's threads (default 4),
# FLAT_FRAMES the length of the resident-size run (default 10000), ROWS
# the workloads to run as shell patterns (default all: ROWS='quads*' runs
# the quads alone, ROWS=flat the resident-size run alone).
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
read -r -a PATTERNS <<<"${ROWS:-*}"
wants() {
  local p
  # shellcheck disable=SC2053  # the right side is a pattern
  for p in "${PATTERNS[@]}"; do [[ $1 == $p ]] && return 0; done
  return 1
}

# ---- Workloads ----
# workload NAME GAME FRAMES ORVANE_ROADS LOVE_ROADS [NAME=VALUE...]: each
# engine runs its GAME (orvane/GAME.lua or love/GAME.lua, tail.lua appended)
# for FRAMES frames, once for each of its roads (comma-separated; "-" for a
# game with one), with ROAD and the settings in its environment.
NAMES=()
declare -A GAME FRAMES ROADS SETTINGS
workload() {
  NAMES+=("$1")
  GAME[$1]=$2 FRAMES[$1]=$3 ROADS[orvane:$1]=$4 ROADS[love:$1]=$5 SETTINGS[$1]="${*:6}"
}
workload empty      empty    510 -                -
workload startup    empty    1   -                -
workload text       text     200 -                print,text
workload retext     retext   200 -                print,text
workload glyphs300  glyphs   100 -                print,text GLYPH_PX=300 ONE_A_FRAME=0
workload glyphs300a glyphs   100 -                print,text GLYPH_PX=300 ONE_A_FRAME=1
workload glyphs800  glyphs   100 -                print,text GLYPH_PX=800 ONE_A_FRAME=0
workload glyphs800a glyphs   100 -                print,text GLYPH_PX=800 ONE_A_FRAME=1
workload fox        fox      20  -                print,text
workload pyramid    pyramid  600 -                -
workload quads2     quads    200 immediate,arrays draw,batch QUAD_PX=2
workload quads16    quads    60  immediate,arrays draw,batch QUAD_PX=16
workload pictures   pictures 30  -                -

# ---- Tables ----
# table TITLE LOVE_ROADS: a table whose LÖVE columns are those roads.
# row WORKLOAD MEASURE ORVANE_ROAD UNIT DECIMALS LABEL: a line of it. The
# measures: cpu_s (the whole run's CPU), peak_MiB (its peak resident size),
# what the games report (frame_cpu_ms and slowest_frame_cpu_ms, timed
# inside the game from frame 10 and 4 to the last; step_cpu_ms, held_MiB,
# dropped_MiB)
# and peak_over_held_MiB (peak_MiB less held_MiB, run by run).
declare -A ROAD_LABEL=([-]="LÖVE 11.4" [print]="LÖVE, print" [text]="LÖVE, Text objects"
                       [draw]="LÖVE, a draw each" [batch]="LÖVE, SpriteBatch")
report() {
  table "Frames, start-up, physics and pictures" -
  row empty frame_cpu_ms - ms 3 "empty frame, CPU"
  row startup cpu_s - s 3 "start to first frame and exit, CPU"
  row pyramid step_cpu_ms - ms 3 "Box2D pyramid of 210 boxes, a step and reading every position, CPU"
  row pyramid frame_cpu_ms - ms 3 "the same, a frame (a step in each), CPU"
  row pyramid slowest_frame_cpu_ms - ms 2 "the same, the costliest frame, CPU"
  row pyramid peak_MiB - MiB 0 "the same, peak memory"
  row pictures peak_MiB - MiB 0 "ten 2000x2000 PNG pictures loaded in a frame and drawn, peak memory"
  row pictures held_MiB - MiB 0 "the same, memory with all ten loaded"
  row pictures peak_over_held_MiB - MiB 1 "the same, peak less that"
  row pictures dropped_MiB - MiB 0 "the same, memory after all ten are dropped"
  row pictures cpu_s - s 2 "the same, CPU of the whole run"

  table "Texts" print,text
  row text frame_cpu_ms - ms 2 "1,000 texts laid out once, a frame, CPU"
  row text peak_MiB - MiB 0 "the same, peak memory"
  row retext frame_cpu_ms - ms 2 "1,000 texts that all change every frame, a frame, CPU"
  row retext peak_MiB - MiB 0 "the same, peak memory"
  local px
  for px in 300 800; do
    row "glyphs$px" cpu_s - s 2 "94 one-glyph texts at $px px in one frame, 100 frames, CPU"
    row "glyphs$px" slowest_frame_cpu_ms - ms 0 "the same, the frame they first show in, CPU"
    row "glyphs$px" peak_MiB - MiB 0 "the same, peak memory"
    row "glyphs${px}a" cpu_s - s 2 "94 one-glyph texts at $px px one a frame, 100 frames, CPU"
    row "glyphs${px}a" peak_MiB - MiB 0 "the same, peak memory"
  done
  row fox cpu_s - s 2 "100 texts of 31 distinct glyphs (41 characters) at 463–562 px, 20 frames, CPU"
  row fox peak_MiB - MiB 0 "the same, peak memory"

  table "Quads" draw,batch
  for px in 2 16; do
    row "quads$px" frame_cpu_ms immediate ms 1 "10,000 textured quads of $px px, immediate mode, a frame, CPU"
    row "quads$px" frame_cpu_ms arrays ms 1 "the same, client arrays"
  done
}

if [[ -z "${PEER_INSIDE_X:-}" ]]; then
  missing=()
  for p in love xvfb xauth time fonts-dejavu-core util-linux python3; do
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
mkdir -p "$WORK/samples"

# A game folder per engine and game: Orvane's under data/, LÖVE's at the top.
for game in $(printf '%s\n' "${GAME[@]}" | sort -u); do
  mkdir -p "$WORK/orvane-$game/data" "$WORK/love-$game"
  cat "$HERE/orvane/$game.lua" "$HERE/orvane/tail.lua" > "$WORK/orvane-$game/data/wrap.lua"
  cp "$FONT" "$WORK/orvane-$game/data/Zuror.ttf"
  cat "$HERE/love/$game.lua" "$HERE/love/tail.lua" > "$WORK/love-$game/main.lua"
  cp "$HERE/love/conf.lua" "$WORK/love-$game/"
  cp "$FONT" "$WORK/love-$game/font.ttf"
done

# png NAME SIZE: a SIZE x SIZE RGBA picture whose pixel (x, y) is
# (x, y, x xor y, 255), each channel modulo 256, for both engines' games.
png() {
  python3 - "$WORK/$1.png" "$2" <<'PY'
import struct, sys, zlib
path, n = sys.argv[1], int(sys.argv[2])
rows = b''.join(b'\0' + bytes(v for x in range(n) for v in (x & 255, y & 255, (x ^ y) & 255, 255))
                for y in range(n))
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
with open(path, 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', n, n, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows, 6)) + chunk(b'IEND', b''))
PY
}
png tile 16
cp "$WORK/tile.png" "$WORK/orvane-quads/data/"
cp "$WORK/tile.png" "$WORK/love-quads/"
if wants pictures; then
  png picture 2000
  for i in $(seq 1 10); do
    cp "$WORK/picture.png" "$WORK/orvane-pictures/data/picture$i.png"
    cp "$WORK/picture.png" "$WORK/love-pictures/picture$i.png"
  done
fi

# Where LÖVE's ink lies at each size, measured once, outside the timed runs,
# for the games that put their ink on Orvane's pixels.
if wants 'glyphs*' || wants fox; then
  mkdir -p "$WORK/love-bearings"
  cp "$HERE/love/bearings.lua" "$WORK/love-bearings/main.lua"
  cp "$HERE/love/conf.lua" "$WORK/love-bearings/"
  cp "$FONT" "$WORK/love-bearings/font.ttf"
  BEARINGS_OUT="$WORK/bearings.lua" BEARING_SIZES="300 800 $(seq 463 562 | tr '\n' ' ')" \
    love "$WORK/love-bearings" >"$WORK/log" 2>&1 || { cat "$WORK/log" >&2; exit 1; }
  export BEARINGS="$WORK/bearings.lua"
fi

# record WORKLOAD MEASURE ENGINE ROAD VALUE: one sample, a line of its file.
record() { echo "$5" >> "$WORK/samples/$1.$2.$3.$4"; }

# run ENGINE WORKLOAD ROAD: one run pinned to CORES, its measures recorded.
run() {
  local engine=$1 name=$2 road=$3 dir="$WORK/$1-${GAME[$2]}"
  local cmd=(love "$dir")
  [[ $engine == orvane ]] && cmd=("$DOVRIK" --noreport)
  local TIMEFORMAT='%3U %3S'
  # shellcheck disable=SC2086  # the settings are words
  if ! { time (cd "$dir" && env ${SETTINGS[$name]} ROAD="$road" QUIT_AFTER="${FRAMES[$name]}" \
                 /usr/bin/time -o "$WORK/peak" -f "%M" taskset -c "$CORES" "${cmd[@]}" \
                 >"$WORK/log" 2>&1); } 2>"$WORK/cpu"; then
    echo "$engine $name $road failed:" >&2
    tail -n 20 "$WORK/log" >&2
    exit 1
  fi
  local peak
  peak=$(awk '{ printf "%.1f", $1 / 1024 }' "$WORK/peak")
  record "$name" cpu_s "$engine" "$road" "$(awk '{ printf "%.3f", $1 + $2 }' "$WORK/cpu")"
  record "$name" peak_MiB "$engine" "$road" "$peak"
  # The games' own figures: lines of a name and a number.
  local measure value
  while read -r measure value; do
    record "$name" "$measure" "$engine" "$road" "$value"
    if [[ $measure == held_MiB ]]; then
      record "$name" peak_over_held_MiB "$engine" "$road" "$(awk -v p="$peak" -v h="$value" 'BEGIN { printf "%.1f", p - h }')"
    fi
  done < <(awk 'NF == 2 && $1 ~ /^[a-z_A-Z]+$/ && $2 ~ /^-?[0-9.]+$/' "$WORK/log")
}

for ((rep = 1; rep <= REPS; ++rep)); do
  echo "== repetition $rep of $REPS" >&2
  for name in "${NAMES[@]}"; do
    wants "$name" || continue
    for engine in orvane love; do
      IFS=, read -r -a list <<<"${ROADS[$engine:$name]}"
      for road in "${list[@]}"; do run "$engine" "$name" "$road"; done
    done
  done
done

# Median and range of a sample file: "median min max".
summary() {
  sort -g "$1" | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    print m, v[1], v[NR] }'
}
median() { summary "$1" | cut -d' ' -f1; }

cell() {  # SAMPLES UNIT DECIMALS: "median unit (min–max)"
  read -r m lo hi < <(summary "$1")
  awk -v m="$m" -v lo="$lo" -v hi="$hi" -v unit="$2" -v d="$3" 'BEGIN {
    v = "%." d "f"; printf v " %s (" v "–" v ")", m, unit, lo, hi }'
}

# Orvane's median over LÖVE's; none where either is not above zero.
ratio() {
  awk -v a="$(median "$1")" -v b="$(median "$2")" 'BEGIN {
    if (a > 0 && b > 0) printf "%.2f", a / b; else printf "–" }'
}

# A table's title and header wait for its first row: a table none of whose
# workloads ran is left out.
TABLE_ROADS=() TABLE_HEAD=""
table() {  # TITLE LOVE_ROADS
  IFS=, read -r -a TABLE_ROADS <<<"$2"
  local header="| work | Orvane |" rule="|---|---|" road
  for road in "${TABLE_ROADS[@]}"; do
    header+=" ${ROAD_LABEL[$road]} | ratio |"
    rule+="---|---|"
  done
  TABLE_HEAD=$(printf '\n%s\n\n%s\n%s' "$1" "$header" "$rule")
}

row() {  # WORKLOAD MEASURE ORVANE_ROAD UNIT DECIMALS LABEL
  local base="$WORK/samples/$1.$2" road line
  [[ -s "$base.orvane.$3" ]] || return 0
  [[ -n $TABLE_HEAD ]] && echo "$TABLE_HEAD"
  TABLE_HEAD=""
  line="| $6 | $(cell "$base.orvane.$3" "$4" "$5") |"
  for road in "${TABLE_ROADS[@]}"; do
    if [[ -s "$base.love.$road" ]]; then
      line+=" $(cell "$base.love.$road" "$4" "$5") | $(ratio "$base.orvane.$3" "$base.love.$road") |"
    else
      line+=" – | – |"
    fi
  done
  echo "$line"
}

# Resident size over a long text run, frame 100 against the last.
flat() {  # ENGINE ROAD
  local dir="$WORK/$1-text"
  local cmd=(love "$dir")
  [[ $1 == orvane ]] && cmd=("$DOVRIK" --noreport)
  (cd "$dir" && ROAD=$2 REPORT_RSS=1 QUIT_AFTER=$FLAT_FRAMES taskset -c "$CORES" "${cmd[@]}" 2>&1) |
    awk -v last="$FLAT_FRAMES" '/^rss / { r[$2] = $3 } END {
    printf "%.1f MiB at frame 100, %.1f MiB at frame %d (%+.1f%%)", r[100], r[last], last, (r[last] / r[100] - 1) * 100 }'
}
if wants flat; then
  echo "== $FLAT_FRAMES text frames for each" >&2
  orvane_flat="$(flat orvane -)"
  love_flat="$(flat love print)"
  lovetext_flat="$(flat love text)"
fi

if compgen -G "$WORK/samples/*.orvane.*" >/dev/null; then
  echo
  echo "$REPS repetitions, interleaved; median (min–max); ratio of the medians, Orvane / LÖVE."
  echo "$(nproc) cores, both engines pinned to cores $CORES, LP_NUM_THREADS=$LP_NUM_THREADS;" \
       "Mesa $(dpkg-query -W -f='${Version}' libgl1-mesa-dri 2>/dev/null), llvmpipe under Xvfb."
  report
  pictures="$WORK/samples/pictures"
  if [[ -s "$pictures.peak_MiB.orvane.-" && -s "$pictures.peak_MiB.love.-" ]]; then
    echo
    awk -v over="$(median "$pictures.peak_over_held_MiB.orvane.-")" \
        -v peak="$(ratio "$pictures.peak_MiB.orvane.-" "$pictures.peak_MiB.love.-")" 'BEGIN {
      printf "Pictures: Orvane peaks %.1f MiB above what it holds with all ten loaded (bound: one picture'"'"'s" \
             " padded image, 16 MiB) at %s times LÖVE'"'"'s peak (bound 1.10).\n", over, peak }'
  fi
fi
if wants flat; then
  echo
  echo "Resident size with 1,000 texts: Orvane $orvane_flat; LÖVE print $love_flat;" \
       "LÖVE Text objects $lovetext_flat."
fi
