#!/usr/bin/env bash
# Start-up benchmark of the desktop host: cold start (fresh user folders) to the sign-in card
# drawn (found in the page and two frames painted since), median of 10 runs, side by side with
# the floor (a minimal WebKitGTK program showing a one-line page from a custom scheme, timed to
# that line drawn). Target: the median of the pair-by-pair ratios at most 1.15.
# Also: time to resolve and decode every packaged file once, and the executable's size.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
if [ -z "${PENNIX_BENCH_INNER:-}" ]; then
  export PENNIX_BENCH_INNER=1 DBUS_SESSION_BUS_ADDRESS=disabled:
  exec xvfb-run -a -s "-screen 0 1280x900x24" "$0" "$@"
fi
RUNS=${RUNS:-10}
# The timing runs need the page script (pennix-test); the size is the shipped program's.
PENNIX=$BUILD/host/pennix-test
SHIPPED=$BUILD/host/pennix
FLOOR=$BUILD/host/pennix_floor
for exe in "$PENNIX" "$FLOOR" "$BUILD/host/pennix_asset_bench"; do
  [ -x "$exe" ] || { echo "host-startup: $exe is not built" >&2; exit 1; }
done
export PENNIX_TEST_USER_SCRIPT=$PWD/host/tests/smoke_page.js
# Every run gets fresh user folders; only GStreamer's plug-in registry (a system-wide cache that
# a user's first media program builds once) is shared, by both programs alike.
REGISTRY_DIR=$(mktemp -d)
trap 'rm -rf "$REGISTRY_DIR"' EXIT
export GST_REGISTRY=$REGISTRY_DIR/registry.bin

# Milliseconds from launch to the card drawn (reported on the console by the page script).
run_once() {
  local exe=$1 tmp start end pid
  tmp=$(mktemp -d)
  start=$(date +%s%N)
  HOME=$tmp XDG_DATA_HOME=$tmp/data XDG_STATE_HOME=$tmp/state XDG_CACHE_HOME=$tmp/cache \
    XDG_CONFIG_HOME=$tmp/config "$exe" >"$tmp/out" 2>&1 &
  pid=$!
  for _ in $(seq 1 6000); do
    grep -q "SMOKE card" "$tmp/out" 2>/dev/null && break
    sleep 0.01
  done
  end=$(date +%s%N)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if ! grep -q "SMOKE card" "$tmp/out"; then
    rm -rf "$tmp"
    echo "host-startup: $exe never drew the card" >&2
    return 1
  fi
  rm -rf "$tmp"
  echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

run_once "$FLOOR" >/dev/null  # warm the system's file cache for both alike
run_once "$PENNIX" >/dev/null
host_times=() floor_times=()
for _ in $(seq 1 "$RUNS"); do  # interleaved, so background load hits both alike
  floor_times+=("$(run_once "$FLOOR")")
  host_times+=("$(run_once "$PENNIX")")
done
host_median=$(printf '%s\n' "${host_times[@]}" | median)
floor_median=$(printf '%s\n' "${floor_times[@]}" | median)
ratio=$(awk -v h="$host_median" -v f="$floor_median" 'BEGIN { printf "%.2f", h / f }')
echo "start-up to the sign-in card drawn, median of $RUNS: pennix ${host_median} ms, floor ${floor_median} ms (ratio of medians ${ratio})"
echo "  pennix runs: ${host_times[*]}"
echo "  floor runs:  ${floor_times[*]}"
# Each pennix run directly follows a floor run; the median of those pairs' ratios is steadier when
# other work shares the machine, and is the figure held against the target.
paired=$(for i in "${!host_times[@]}"; do
  awk -v h="${host_times[$i]}" -v f="${floor_times[$i]}" 'BEGIN { printf "%.3f\n", h / f }'
done | median)
verdict=$(awk -v r="$paired" 'BEGIN { print (r <= 1.15) ? "met" : "MISSED" }')
echo "median of paired ratios: $(printf '%.2f' "$paired") × floor (target ≤ 1.15: ${verdict}; machine load: $(cut -d' ' -f1-3 /proc/loadavg))"
"$BUILD/host/pennix_asset_bench"
echo "executable size: $(stat -c %s "$SHIPPED") bytes ($SHIPPED)"
