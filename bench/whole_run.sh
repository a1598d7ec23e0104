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
"$python" - "$rows" "$job_json" <<'PY'
import json, sys
rows, path = int(sys.argv[1]), sys.argv[2]
columns = [("customer", "string"), ("qty", "integer"), ("price", "float"),
           ("region", "string"), ("orders", "integer"), ("amount", "float"),
           ("product", "string"), ("stock", "integer"), ("discount", "float"),
           ("note", "string")]
field = [{"type": t, "name": n, "value": n.capitalize(), "width": str(60 + 10 * i),
          "FontSize": "10", "FontName": "Arial", "aDecimalPlaces": "2" if t == "float" else "0"}
         for i, (n, t) in enumerate(columns)]
regions = ["East", "South", "North", "West", "Central"]
with open(path, "w", encoding="utf-8") as out:
    out.write(json.dumps({"method": "tabulon", "taskid": "bench-whole-run",
                          "exportfilename": "bench/whole_run", "Preview": "0",
                          "TitleName": "Whole-run benchmark", "TitleType": "string",
                          "TitleWidth": "160", "TitleFontSize": "14", "TitleFontName": "Arial",
                          "TitleAlignment": "2", "Field": field}, ensure_ascii=False)[:-1])
    out.write(', "Data": [')
    for r in range(rows):
        row = {"customer": "Customer %06d" % r, "qty": r % 1000, "price": round(r / 8.0, 2),
               "region": regions[r % 5] + " region", "orders": r * 7 % 10007,
               "amount": round(r * 1.25 + 0.5, 2), "product": "Product %d" % (r % 512),
               "stock": (r * 13) % 5000, "discount": round((r % 100) / 100.0, 2),
               "note": "Note %d" % (r % 2000)}
        out.write(("," if r else "") + json.dumps(row))
    out.write("]}")
PY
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
