#!/usr/bin/env bash
# Scale-out benchmark: requests per second of a mixed read/write load (50 connections) through
# one backend, then through two backends on the same PostgreSQL cluster, with the CPU each side
# used (backends, PostgreSQL, the load client) and the load average, to show where the limit sits.
# The first backend runs the cluster (single-machine mode); the second joins it with
# --database-url. Both share the secrets through the environment.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
SECONDS_PER_RUN=${BENCH_SECONDS:-15}
data=$(mktemp -d /tmp/pennix-scale-XXXXXX)
chmod 0711 "$data"  # PostgreSQL, run as its own account under root, must reach the folders below
export PENNIX_JWT_SECRET=$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')
export PENNIX_OWNER_SECRET=$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')
pids=()
cleanup() {
  # The backends were started in a subshell (see `start`): they are not this shell's children, so
  # their end is awaited by polling, each stopping its own cluster first.
  for p in ${pids[@]+"${pids[@]}"}; do kill "$p" 2>/dev/null || true; done
  for p in ${pids[@]+"${pids[@]}"}; do
    for _ in $(seq 1 100); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  done
  rm -rf "$data" "$data".*
}
trap cleanup EXIT

start() {  # start NAME ARGS...: prints the URL
  local name=$1; shift
  "$BUILD/server/pennix-backend" --port 0 --quiet --email-limit-per-client 100000/3600 --rates-url none "$@" \
    >"$data.$name.out" 2>"$data.$name.err" &
  local pid=$!
  for _ in $(seq 1 300); do
    grep -q 'listening on' "$data.$name.out" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || { cat "$data.$name.err" >&2; exit 1; }
    sleep 0.2
  done
  echo "$pid $(sed -n 's/^pennix-backend listening on //p' "$data.$name.out" | head -1)"
}

ticks() {  # CPU ticks (user + system) of the given processes, threads included
  local total=0
  for p in "$@"; do
    [ -r "/proc/$p/stat" ] || continue
    total=$((total + $(awk '{ print $14 + $15 }' "/proc/$p/stat")))
  done
  echo "$total"
}
pg_ticks() {  # the cluster's postmaster, its live children and the children it has reaped
  local pm=$1 total
  total=$(awk '{ print $14 + $15 + $16 + $17 }' "/proc/$pm/stat")
  for c in $(pgrep -P "$pm"); do total=$((total + $(ticks "$c"))); done
  echo "$total"
}

read -r pid_a url_a < <(start a --data "$data/a")
pids+=("$pid_a")
pm=$(pgrep -P "$pid_a" -x postgres | head -1)
conninfo="host=$data/a/pg port=5432 user=postgres dbname=postgres"
read -r pid_b url_b < <(start b --data "$data/b" --database-url "$conninfo")
pids+=("$pid_b")
hz=$(getconf CLK_TCK)

run() {  # run LABEL URL...
  local label=$1; shift
  local b0 p0 t0 out b1 p1 t1 load
  b0=$(ticks "$pid_a" "$pid_b"); p0=$(pg_ticks "$pm"); t0=$(date +%s.%N)
  out=$(PENNIX_OWNER_COOKIE="pennix_owner_${1##*:}=$PENNIX_OWNER_SECRET" BENCH_SECONDS=$SECONDS_PER_RUN \
        BENCH_TAG="$label-$$" node server/bench/scale_out_bench.mjs "$@")
  b1=$(ticks "$pid_a" "$pid_b"); p1=$(pg_ticks "$pm"); t1=$(date +%s.%N)
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  node -e '
    const r = JSON.parse(process.argv[1]);
    const [label, bt, pt, wall, hz, load, cores] = process.argv.slice(2);
    const share = (t) => (100 * Number(t) / Number(hz) / Number(wall)).toFixed(0);
    console.log(`${label}: ${r.rps.toFixed(0)} req/s (${r.requests} requests in ${r.seconds.toFixed(1)} s, ` +
      `${r.connections} connections, 1 write in 5, per backend ${r.perUrl.join("/")}), ${r.errors} errors, ` +
      `${r.crossUser} cross-user rows; CPU over the run: backends ${share(bt)}%, PostgreSQL ${share(pt)}%, ` +
      `load client ${(100 * r.clientCpuSeconds / Number(wall)).toFixed(0)}% of one core (${cores} cores); load average ${load}`);
    if (r.errors || r.crossUser) process.exitCode = 1;
  ' "$out" "$label" "$((b1 - b0))" "$((p1 - p0))" "$(awk -v a="$t0" -v b="$t1" "BEGIN { print b - a }")" "$hz" "$load" "$(nproc)"
}

run "one backend" "$url_a"
run "two backends, one cluster" "$url_a" "$url_b"
echo "(figures from a shared machine: the CPU shares say which side is saturated; retake on a quiet machine before comparing)"
