#!/usr/bin/env bash
# Whole-run benchmark: a generated job of ROWS rows x 10 columns (4 texts, 3 integers, 3 floats
# with 2 decimals; default 100 000 rows, about 21 MB of JSON) is stored the way a job producer
# stores it and converted by the executable, timed as a whole process with its peak memory
# (/usr/bin/time -v). Prints wall time, CPU time and peak RSS of each of RUNS runs (default 3),
# the median, and the result record and the size of the workbook.
#
# usage: bench/whole_run.sh [BUILD_DIR]      (default: build-bench, a Release build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
rows=${ROWS:-100000}
runs=${RUNS:-3}
python=/usr/bin/python3

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target tabulon tabulon-job >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
job_json=$work/job.json
"$python" bench/make_job.py "$rows" "$job_json"
json_mb=$(du -m "$job_json" | cut -f1)

log_folder=$build/log
job_name=bench_whole_run.sdb
mkdir -p "$log_folder"
rm -f "$log_folder/$job_name" "$log_folder/${job_name}_result.sdb"
"$build"/tabulon-job put "$log_folder/$job_name" "$job_json"

walls=()
for i in $(seq 1 "$runs"); do
  rm -f "$log_folder/${job_name}_result.sdb" "$build/export/xlsx/bench/whole_run.xlsx"
  /usr/bin/time -v "$build"/tabulon "$job_name" 2>"$work/time.txt" || true
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,a,":"); s=0; for(i=1;i<=n;i++) s=s*60+a[i]; print s}' "$work/time.txt")
  user=$(awk -F': ' '/User time/ {print $2}' "$work/time.txt")
  sys=$(awk -F': ' '/System time/ {print $2}' "$work/time.txt")
  rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2/1024}' "$work/time.txt")
  echo "run $i: wall ${wall} s, user ${user} s, sys ${sys} s, peak RSS ${rss} MB"
  walls+=("$wall")
done
median=$(printf '%s\n' "${walls[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "rows: $rows x 10, job JSON: ${json_mb} MB, median wall: ${median} s"
echo "result record: $("$build"/tabulon-job get "$log_folder/${job_name}_result.sdb" 2>/dev/null || echo none)"
workbook=$build/export/xlsx/bench/whole_run.xlsx
if [ -f "$workbook" ]; then
  echo "workbook: $workbook ($(du -k "$workbook" | cut -f1) KiB)"
else
  echo "workbook: none written"
fi
