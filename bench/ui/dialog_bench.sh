#!/usr/bin/env bash
# The dialog as a user feels it, with the simulated reader on a pseudo-terminal:
#   - start-up: process launch to the main dialog's first paint, and to "Connected" (RUNS runs,
#     default 10; median and worst);
#   - idle cost of the running orvane-setup while connected, over SECONDS_IDLE seconds (default
#     60) after SETTLE seconds (default 35), read from /proc: CPU per cent of one core, wake-ups
#     per second (voluntary context switches of the threads that lived through the window;
#     preempted ones apart), and resident memory at the end.
# Runs on the display it is given, or on a virtual one (xvfb-run) when there is none.
#
#   bench/ui/dialog_bench.sh [BUILD_DIR]     (default build/default, built when missing)
#   DIALOG=PATH runs another build of orvane-setup for the idle part (to measure an older build
#   in the same way, at the same time); RUNS=0 skips the start-up part.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=${1:-build/default}
runs=${RUNS:-10}
seconds=${SECONDS_IDLE:-60}

if [ ! -x "$build/bench/ui/orvane_dialog_startup_probe" ] || [ ! -x "$build/ui/qt/orvane-setup" ]; then
  cmake --build "$build" -j "$(nproc)" --target orvane_dialog_startup_probe orvane-setup orvane-reader-sim
fi
probe=$root/$build/bench/ui/orvane_dialog_startup_probe
dialog=${DIALOG:-$root/$build/ui/qt/orvane-setup}
sim=$root/$build/tools/reader_sim/orvane-reader-sim

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${ORVANE_BENCH_ON_DISPLAY:-}" ]; then
  exec env ORVANE_BENCH_ON_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

work=$(mktemp -d)
sim_pid=
dialog_pid=
cleanup() {
  [ -n "$dialog_pid" ] && kill "$dialog_pid" 2>/dev/null && wait "$dialog_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime ORVANE_TRACE=0
mkdir -m 700 "$XDG_RUNTIME_DIR"

"$sim" >"$work/sim.out" &
sim_pid=$!
for _ in $(seq 100); do grep -q '^alias:' "$work/sim.out" && break; sleep 0.1; done

# ---- start-up -------------------------------------------------------------------------------------
: >"$work/startup"
for _ in $(seq 1 "$runs"); do
  ORVANE_BENCH_LAUNCH_NS=$(date +%s%N) "$probe" >>"$work/startup"
  sleep 0.3
done
summary() {  # column name -> "median M ms, worst W ms"
  sed -n "s/.*$1=\([0-9.]*\).*/\1/p" "$work/startup" | sort -n |
    awk '{v[NR]=$1} END {m = NR % 2 ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2;
                         printf "median %.1f ms, worst %.1f ms (%d runs)", m, v[NR], NR}'
}
if [ "$runs" -gt 0 ]; then
  echo "start to window shown:  $(summary shown_ms)"
  echo "start to Connected:     $(summary connected_ms)"
fi

# ---- idle while connected ---------------------------------------------------------------------------
"$dialog" &
dialog_pid=$!
sleep "${SETTLE:-35}"  # connected, and the thread pool's start-up threads ended (30 s idle)
ticks() { awk '{print $14 + $15}' "/proc/$dialog_pid/stat"; }
# One line per thread: id, voluntary switches (a sleeping thread woken), preempted switches.
switches() {
  for status in /proc/"$dialog_pid"/task/*/status; do
    awk '/^Pid:/ {p = $2} /^voluntary_ctxt/ {v = $2} /^nonvoluntary_ctxt/ {n = $2}
         END {if (p) print p, v, n}' "$status" 2>/dev/null
  done
}
t0=$(ticks); switches >"$work/switches0"; start=$(date +%s%N)
sleep "$seconds"
t1=$(ticks); switches >"$work/switches1"; end=$(date +%s%N)
# Threads that lived through the whole window; one that came or went is counted apart.
read -r s n changed < <(awk 'NR == FNR {v[$1] = $2; n[$1] = $3; next}
  ($1 in v) {sv += $2 - v[$1]; sn += $3 - n[$1]; seen[$1] = 1; next} {c++}
  END {for (t in v) if (!(t in seen)) c++; print sv + 0, sn + 0, c + 0}' \
  "$work/switches0" "$work/switches1")
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$dialog_pid/status")
threads=$(ls "/proc/$dialog_pid/task" | wc -l)
hz=$(getconf CLK_TCK)
awk -v t="$((t1 - t0))" -v s="$s" -v n="$n" -v ns="$((end - start))" -v hz="$hz" -v rss="$rss" \
    -v threads="$threads" -v changed="$changed" 'BEGIN {
  sec = ns / 1e9
  printf "idle while connected:   %.2f %% of one core, %.1f wake-ups/s (voluntary switches; %.1f/s preempted), %d threads (%d came or went), over %.0f s\n",
         100 * t / hz / sec, s / sec, n / sec, threads, changed, sec
  printf "resident memory:        %.1f MB\n", rss / 1024
}'
