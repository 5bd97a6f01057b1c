#!/usr/bin/env bash
# The plant view's benchmarks on a synthetic plant (not in CI):
#   bench/plantview/run.sh [RUNS]          default 1000000 runs, about 40 defects each
# Makes a throwaway PostgreSQL cluster in a temporary directory, the plant as
# pixadj plant-init makes it (partitioned by month, a reader role) and the
# synthetic runs (SyntheticPlant.sql: 8 stations over a year, a drift on
# station 5 in its last 45 days), starts pixadj plant-view on it as the
# reader and runs bench.mjs:
# latencies of the summary, one body and the control chart, the page ready
# in chromium, the statements 1 and 50 open pages cost the plant, the drift
# found by the rules, and the summary's plan (auto_explain).
# Environment: PIXADJ the command (default build/release/pixadj, else
# build/test/pixadj), KEEP=1 leaves the cluster's directory. DAYS=30
# DEFECTS=0 puts the runs in the last 30 days without defects and measures
# the summary and the all-bodies chart of that window alone: with 8200000
# runs, the window of a plant of 100M runs a year. MIGRATE=1 makes the
# synthetic plant in the tables of the plant's version 3 (EarlierPlant.sql)
# and times plant-init's migration of it before the measurements.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-1000000}
pixadj=${PIXADJ:-$root/build/release/pixadj}
[ -x "$pixadj" ] || pixadj=$root/build/test/pixadj
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
dir=$(mktemp -d /tmp/pixadj-plant-bench.XXXXXX)
as=()
if [ "$(id -u)" -eq 0 ]; then chown postgres "$dir"; as=(runuser -u postgres --); fi
cleanup() {
  [ -n "${server:-}" ] && kill "$server" 2>/dev/null || true
  "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -w -s -m fast stop >/dev/null 2>&1 || true
  [ "${KEEP:-0}" = 1 ] || rm -rf "$dir"
}
trap cleanup EXIT
"${as[@]}" "$bin/initdb" -D "$dir/data" -A trust -U pixadj --no-sync -E UTF8 >/dev/null
"${as[@]}" "$bin/pg_ctl" -D "$dir/data" -w -s -l "$dir/server.log" -o "-k $dir -p 5498 -c listen_addresses='' \
  -c fsync=off -c shared_buffers=2GB -c work_mem=64MB -c max_wal_size=8GB -c log_statement=all \
  -c log_line_prefix='%a|' -c shared_preload_libraries=auto_explain" start
conn="host=$dir port=5498 user=pixadj dbname=postgres"
migrate=${MIGRATE:-0}
if [ "$migrate" = 1 ]; then
  psql "$conn" -q -f "$root/bench/plantview/EarlierPlant.sql"
else
  "$pixadj" plant-init "$conn" --reader-role viewer >/dev/null
fi
start=$(date +%s)
days=${DAYS:-365}
psql "$conn" -q -v runs="$runs" -v stations=8 -v days="$days" -v with_defects="${DEFECTS:-1}" \
  -v partitioned=$((1 - migrate)) -v last_day=2025-06-30 -v drift_station=5 -v drift_days=45 -f "$root/bench/plantview/SyntheticPlant.sql"
echo "synthetic plant made in $(( $(date +%s) - start )) s"
psql "$conn" -Atc "SELECT 'size: ' || pg_size_pretty(pg_database_size('postgres'))"
if [ "$migrate" = 1 ]; then
  start=$(date +%s%N)
  "$pixadj" plant-init "$conn" --reader-role viewer
  echo "plant-init migrated it in $(( ($(date +%s%N) - start) / 1000000 )) ms"
  psql "$conn" -q -c "VACUUM (ANALYZE) runs" -c "VACUUM (ANALYZE) defects"
fi
"$pixadj" plant-view --plant "host=$dir port=5498 user=viewer dbname=postgres" --listen 127.0.0.1:0 >"$dir/view.out" 2>"$dir/view.err" &
server=$!
for _ in $(seq 100); do grep -q listening "$dir/view.out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's|.*127.0.0.1:\([0-9]*\)/.*|\1|p' "$dir/view.out")
node "$root/bench/plantview/bench.mjs" "$root/tools/pixadj/plantview/web" /usr/bin/chromium "http://127.0.0.1:$port" \
  "$dir/server.log" "$conn" "$runs" "$days"
