#!/usr/bin/env bash
# Runs the sample game of the working folder on an X server of its own, takes
# a screenshot of the screen once the game has shown a frame it drew, then
# ends the game as a game ends (SIGTERM) and waits for it, a while: a game
# still there RUN_HEADLESS_END_SECONDS (default 60) later is killed, and the
# run fails.
# Usage: run_headless.sh SHOT [DOVRIK]; the game's log also goes to SHOT.log.
set -euo pipefail

shot="$1"
dovrik="${2:-./dovrik}"
log="$shot.log"
end_seconds="${RUN_HEADLESS_END_SECONDS:-60}"
# The line the sample logs in its second frame, when its first is shown.
shown="the window shows the game"

work="$(mktemp -d)"
xvfb=""
cleanup() {
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it listens.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
read -r number <"$work/display" || true
if [[ -z "${number:-}" ]]; then
  cat "$work/xvfb.log" >&2
  echo "Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$number"

: >"$log"
"$dovrik" 2> >(tee "$log" >&2) &
game=$!
# However long the machine takes to draw it, the first frame comes or the
# game ends.
until grep -q "$shown" "$log"; do
  kill -0 "$game" 2>/dev/null || break
  sleep 0.2
done
if ! grep -q "$shown" "$log"; then
  status=0
  wait "$game" || status=$?
  echo "The game ended (status $status) before it showed a frame; its log: $log" >&2
  exit 1
fi
# The line says the frame was drawn; the X server may show it a moment
# later on a busy machine: shoot until the screen holds more than black.
convert="$(command -v convert-im6.q16 || command -v convert)"
until import -window root "$shot" &&
      [[ "$("$convert" "$shot" -format '%[fx:maxima>0]' info:)" == 1 ]]; do
  kill -0 "$game" 2>/dev/null || break
  sleep 0.2
done
kill -TERM "$game" 2>/dev/null || true
# A game that does not end must not hold up whoever started this run.
deadline=$((SECONDS + end_seconds))
while kill -0 "$game" 2>/dev/null && ((SECONDS < deadline)); do
  sleep 0.1
done
if kill -0 "$game" 2>/dev/null; then
  kill -KILL "$game" 2>/dev/null || true
  wait "$game" 2>/dev/null || true
  echo "The game $dovrik (in $PWD) did not end within ${end_seconds}s of its SIGTERM and was" \
       "killed; its log: $log" >&2
  exit 1
fi
status=0
wait "$game" || status=$?
# SIGTERM ends the game as its script's own end does, with the status of the signal.
if [[ $status -ne 143 ]] || ! grep -q "exiting" "$log"; then
  echo "The game did not end as a game ends (status $status); its log: $log" >&2
  exit 1
fi
