#!/usr/bin/env bash
# The dialog as a user feels it, with the simulated reader on a pseudo-terminal:
#   - start-up: process launch to the main dialog's first paint, and to "Connected" (RUNS runs,
#     default 10; median and worst);
#   - idle cost of the running orvane-setup while connected, over SECONDS seconds (default 60),
#     read from /proc: CPU per cent of one core, context switches per second (all threads), and
#     resident memory at the end.
# Runs on the display it is given, or on a virtual one (xvfb-run) when there is none.
#
#   bench/ui/dialog_bench.sh [BUILD_DIR]     (default build/default, built when missing)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=${1:-build/default}
runs=${RUNS:-10}
seconds=${SECONDS_IDLE:-60}

if [ ! -x "$build/bench/ui/orvane_dialog_startup_probe" ] || [ ! -x "$build/ui/orvane-setup" ]; then
  cmake --build "$build" -j "$(nproc)" --target orvane_dialog_startup_probe orvane-setup orvane-reader-sim
fi
probe=$root/$build/bench/ui/orvane_dialog_startup_probe
dialog=$root/$build/ui/orvane-setup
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
for _ in $(seq "$runs"); do
  ORVANE_BENCH_LAUNCH_NS=$(date +%s%N) "$probe" >>"$work/startup"
  sleep 0.3
done
summary() {  # column name -> "median M ms, worst W ms"
  sed -n "s/.*$1=\([0-9.]*\).*/\1/p" "$work/startup" | sort -n |
    awk '{v[NR]=$1} END {m = NR % 2 ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2;
                         printf "median %.1f ms, worst %.1f ms (%d runs)", m, v[NR], NR}'
}
echo "start to window shown:  $(summary shown_ms)"
echo "start to Connected:     $(summary connected_ms)"

# ---- idle while connected ---------------------------------------------------------------------------
"$dialog" &
dialog_pid=$!
sleep 5  # connected and settled
ticks() { awk '{print $14 + $15}' "/proc/$dialog_pid/stat"; }
switches() {
  cat /proc/"$dialog_pid"/task/*/status |
    awk '/^(non)?voluntary_ctxt_switches/ {s += $2} END {print s}'
}
t0=$(ticks); s0=$(switches); start=$(date +%s%N)
sleep "$seconds"
t1=$(ticks); s1=$(switches); end=$(date +%s%N)
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$dialog_pid/status")
threads=$(ls "/proc/$dialog_pid/task" | wc -l)
hz=$(getconf CLK_TCK)
awk -v t="$((t1 - t0))" -v s="$((s1 - s0))" -v ns="$((end - start))" -v hz="$hz" -v rss="$rss" \
    -v threads="$threads" 'BEGIN {
  sec = ns / 1e9
  printf "idle while connected:   %.2f %% of one core, %.1f context switches/s (%d threads), over %.0f s\n",
         100 * t / hz / sec, s / sec, threads, sec
  printf "resident memory:        %.1f MB\n", rss / 1024
}'
