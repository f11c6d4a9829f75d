#!/usr/bin/env bash
# Backend benchmark: a fresh pennix-backend with its own PostgreSQL in a temporary folder,
# measured by server/bench/backend_bench.mjs (10 000-row select beside the same rows as COPY,
# both from one native client; 50 connections for 20 s;
# BENCH_LARGE_ROWS=50000 adds a select of that many rows).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
data=$(mktemp -d /tmp/pennix-bench-XXXXXX)
out="$data.out"
"$BUILD/server/pennix-backend" --data "$data" --port 0 --quiet --rates-url none >"$out" 2>"$data.err" &
pid=$!
cleanup() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$data" "$out" "$data.err"; }
trap cleanup EXIT
for _ in $(seq 1 300); do
  grep -q 'listening on' "$out" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || { cat "$data.err" >&2; exit 1; }
  sleep 0.2
done
url=$(sed -n 's/^pennix-backend listening on //p' "$out" | head -1)
[ -n "$url" ] || { echo "backend did not start" >&2; exit 1; }
# The outbox answers only the owner's cookie, made from the secret in the data folder.
PENNIX_OWNER_COOKIE="pennix_owner_${url##*:}=$(cat "$data/owner_secret")" \
  BENCH_COPY_FLOOR="$BUILD/server/pennix_copy_floor" BENCH_PG_CONNINFO="host=$data/pg port=5432 user=postgres dbname=postgres" \
  node server/bench/backend_bench.mjs "$url"
# Peak resident memory of the backend process over the whole run (its PostgreSQL not counted).
echo "pennix-backend peak resident memory: $(awk '/^VmHWM/ { printf "%.1f MiB", $2 / 1024 }' /proc/$pid/status)"
