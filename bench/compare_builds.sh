#!/usr/bin/env bash
# Before and after: runs the converter of two or more builds on one generated job of ROWS rows x
# 10 columns (bench/make_job.py), as compare.sh runs Tabulon (a deployment each, the job stored
# once with that build's `tabulon-job put`, then `tabulon JOB`), round-robin in the same rounds
# after one warm-up round, so that every build meets the same load. Prints the median wall time,
# CPU time (user + system), peak RSS and minor page faults of each build with its ratios to the
# first, the load before and after, and a digest of each workbook's parts (docProps/core.xml,
# which holds the time, left out) so that builds that must write the same bytes can be seen to.
#
# usage: bench/compare_builds.sh ROWS RUNS NAME=BUILD_DIR NAME=BUILD_DIR ...
#   BUILD_DIR holds tabulon, tabulon-job and language/ (a Release build folder).
set -euo pipefail
if [ $# -lt 3 ] || ! [[ "$1" =~ ^[0-9]+$ ]] || ! [[ "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: bench/compare_builds.sh ROWS RUNS NAME=BUILD_DIR NAME=BUILD_DIR ..." >&2
  exit 2
fi
rows=$1
runs=$2
shift 2
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$src/bench/make_job.py" "$rows" "$work/job.json" bench/compare

names=()
dirs=()
for build in "$@"; do
  name=${build%%=*}
  dir=$(realpath "${build#*=}")
  names+=("$name")
  dirs+=("$dir")
  mkdir -p "$work/$name/log"
  cp "$dir/tabulon" "$work/$name/"
  cp -r "$dir/language" "$work/$name/"
  "$dir/tabulon-job" put "$work/$name/log/compare.sdb" "$work/job.json"
done

run_once() {
  local name=$1 out=$2 deploy=$work/$1 start end user sys rss minor
  rm -f "$deploy/export/xlsx/bench/compare.xlsx" "$deploy/log/xlsx/bench/compare.xlsx.log" \
    "$deploy/log/compare.sdb_result.sdb"
  start=$(date +%s%N)
  /usr/bin/time -f "%U %S %M %R" -o "$work/time" "$deploy/tabulon" compare.sdb
  end=$(date +%s%N)
  read -r user sys rss minor <"$work/time"
  echo "$name $(((end - start) / 1000000)) $user $sys $rss $minor" >>"$out"
}

for name in "${names[@]}"; do run_once "$name" "$work/warm-up.txt"; done
echo "load before: $(cat /proc/loadavg)"
for ((round = 0; round < runs; round++)); do
  for name in "${names[@]}"; do run_once "$name" "$work/rounds.txt"; done
done
echo "load after: $(cat /proc/loadavg)"

for i in "${!names[@]}"; do
  name=${names[$i]}
  workbook=$work/$name/export/xlsx/bench/compare.xlsx
  digest=$(python3 -c '
import hashlib, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
parts = sorted(n for n in z.namelist() if n != "docProps/core.xml")
print(hashlib.sha256(b"".join(n.encode() + z.read(n) for n in parts)).hexdigest()[:16])' "$workbook")
  record=$("${dirs[$i]}/tabulon-job" get "$work/$name/log/compare.sdb_result.sdb" | head -c 60)
  echo "$name: parts $digest, $(stat -c %s "$workbook") bytes, record $record..."
done

python3 - "$work/rounds.txt" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    name, wall, user, system, rss, minor = line.split()
    rows.setdefault(name, []).append((int(wall), float(user) + float(system), int(rss), int(minor)))
first = None
print("| build | median wall | median CPU | median peak RSS | minor faults | wall / first | RSS / first |")
print("|---|---|---|---|---|---|---|")
for name, runs in rows.items():
    wall = statistics.median(r[0] for r in runs) / 1000
    cpu = statistics.median(r[1] for r in runs)
    rss = statistics.median(r[2] for r in runs) / 1024
    faults = statistics.median(r[3] for r in runs)
    first = first or (wall, rss)
    print(f"| {name} | {wall:.3f} s | {cpu:.2f} s | {rss:.1f} MB | {faults:.0f} | "
          f"{wall / first[0]:.3f} | {rss / first[1]:.3f} |")
PY
