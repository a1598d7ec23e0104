#!/usr/bin/env bash
# Side-by-side benchmark: Tabulon against a C peer (libxlsxwriter with cJSON, in its default and
# its constant_memory mode) on one generated job of ROWS rows x 10 columns (bench/make_job.py),
# and the floor: reading the job file plus one raw deflate (zlib level 6, one core) of the XML
# parts Tabulon wrote, done by the small C program bench/peer/deflate_floor.c.
#
# Tabulon runs as a job producer runs it, from a deployment in the work folder (the executable
# and its language files): the job is stored once with `tabulon-job put` in the deployment's log
# folder, then each run is `tabulon JOB`. The peer reads the same job.json and writes the same
# cells, widths, fonts and number formats. Every writer runs as a whole process, round-robin,
# after one warm-up round that is not counted; the table gives the median wall time, CPU time
# (user + system) and peak RSS of each, its output size and its ratios to Tabulon, and the ratio
# of Tabulon's wall time to the floor's round by round (median, lowest, highest). The outputs of
# the last round are read back by openpyxl and compared with the job on a sample of rows.
#
# The job producers' side is measured in the same rounds: `tabulon-job put` and
# `tabulon-job put --json` store the same job.json into a fresh store each run, and
# `tabulon --check` reads the stored job as the conversion does; their rows give
# the ratios to the conversion's wall time and their peak RSS against the job's size.
#
# The peer is a measuring stick only: bench/peer is a CMake project of its own, built here into
# BUILD_DIR/peer; its packages (libxlsxwriter-dev, libcjson-dev) are installed when missing.
#
# usage: bench/compare.sh ROWS [--runs N] [--build BUILD_DIR]   (defaults: 3 runs, build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: bench/compare.sh ROWS [--runs N] [--build BUILD_DIR]" >&2
  exit 2
}
rows=""
runs=3
build="build-bench"
while [ $# -gt 0 ]; do
  case $1 in
    --runs) [ $# -ge 2 ] || usage; runs=$2; shift 2 ;;
    --build) [ $# -ge 2 ] || usage; build=$2; shift 2 ;;
    -*) usage ;;
    *) [ -z "$rows" ] || usage; rows=$1; shift ;;
  esac
done
[[ $rows =~ ^[1-9][0-9]*$ && $runs =~ ^[1-9][0-9]*$ ]] || usage
python=/usr/bin/python3

install_peer_packages() {
  pkg-config --exists xlsxwriter libcjson 2>/dev/null && return
  if [ "$(id -u)" -ne 0 ]; then
    echo "compare.sh: install libxlsxwriter-dev, libcjson-dev and pkg-config first" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends libxlsxwriter-dev libcjson-dev pkg-config >/dev/null ||
    { apt-get update >/dev/null &&
      apt-get install -y --no-install-recommends libxlsxwriter-dev libcjson-dev pkg-config >/dev/null; }
}

echo "building (Release) ..."
install_peer_packages
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
nice cmake --build "$build" -j2 --target tabulon tabulon-job >/dev/null
cmake -S bench/peer -B "$build/peer" -DCMAKE_BUILD_TYPE=Release >/dev/null
nice cmake --build "$build/peer" -j2 >/dev/null

mkdir -p "$build"
work=$(mktemp -d "$(realpath "$build")/compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

job_json=$work/job.json
"$python" bench/make_job.py "$rows" "$job_json" bench/compare

deploy=$work/deploy
mkdir -p "$deploy/log"
cp "$build/tabulon" "$deploy/"
cp -r "$build/language" "$deploy/"
job_name=compare.sdb
"$build/tabulon-job" put "$deploy/log/$job_name" "$job_json"
tabulon_out=$deploy/export/xlsx/bench/compare.xlsx
tabulon_log=$deploy/log/xlsx/bench/compare.xlsx.log
put_store=$work/put.sdb
default_out=$work/peer_default.xlsx
constant_out=$work/peer_constant_memory.xlsx

writers=(tabulon peer_default peer_constant_memory floor put put_json check)

# Runs one writer as a whole process; appends "writer wall cpu rss_kib" to the results file.
run_writer() {
  local writer=$1 results=$2 start end
  case $writer in
    tabulon) rm -f "$tabulon_out" "$tabulon_log" "$deploy/log/${job_name}_result.sdb" ;;
    peer_default) rm -f "$default_out" ;;
    peer_constant_memory) rm -f "$constant_out" ;;
    put | put_json) rm -f "$put_store" ;;
  esac
  start=$(date +%s%N)
  case $writer in
    tabulon) /usr/bin/time -f "%U %S %M" -o "$work/time" "$deploy/tabulon" "$job_name" ;;
    peer_default)
      /usr/bin/time -f "%U %S %M" -o "$work/time" "$build/peer/peer_writer" "$job_json" \
        "$default_out" default ;;
    peer_constant_memory)
      /usr/bin/time -f "%U %S %M" -o "$work/time" "$build/peer/peer_writer" "$job_json" \
        "$constant_out" constant_memory ;;
    floor)
      /usr/bin/time -f "%U %S %M" -o "$work/time" "$build/peer/deflate_floor" "$job_json" \
        "${floor_parts[@]}" >"$work/floor.txt" ;;
    put)
      /usr/bin/time -f "%U %S %M" -o "$work/time" "$build/tabulon-job" put "$put_store" "$job_json" ;;
    check)
      /usr/bin/time -f "%U %S %M" -o "$work/time" "$deploy/tabulon" --check "$job_name" \
        >"$work/check.txt" ;;
    put_json)
      /usr/bin/time -f "%U %S %M" -o "$work/time" "$build/tabulon-job" put --json "$put_store" \
        "$job_json" ;;
  esac
  end=$(date +%s%N)
  read -r user sys rss <"$work/time"
  echo "$writer $(((end - start) / 1000000)) $user $sys $rss" >>"$results"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "rows: $rows x 10, job JSON: $(du -k "$job_json" | cut -f1) KiB, runs: $runs + 1 warm-up"

# Warm-up round: fills the page cache, checks that every writer works and gives the XML parts
# of Tabulon's workbook to the floor.
for writer in tabulon peer_default peer_constant_memory; do
  run_writer "$writer" "$work/warmup.txt"
done
for writer in put put_json; do
  run_writer "$writer" "$work/warmup.txt"
  "$build/tabulon-job" get "$put_store" >/dev/null
done
run_writer check "$work/warmup.txt"
[ ! -s "$work/check.txt" ] || { echo "compare.sh: the check found problems:" >&2; head "$work/check.txt" >&2; exit 1; }
record=$("$build/tabulon-job" get "$deploy/log/${job_name}_result.sdb")
case $record in
  *'"status":"ok"'*) ;;
  *) echo "compare.sh: Tabulon did not finish: $record" >&2; exit 1 ;;
esac
mkdir -p "$work/xml"
"$python" - "$tabulon_out" "$work/xml" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i, name in enumerate(z.namelist()):
        with open("%s/%02d.xml" % (sys.argv[2], i), "wb") as out:
            out.write(z.read(name))
PY
floor_parts=("$work"/xml/*.xml)
run_writer floor "$work/warmup.txt"

for _ in $(seq 1 "$runs"); do
  for writer in "${writers[@]}"; do
    run_writer "$writer" "$work/results.txt"
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

"$python" - "$work/results.txt" "$tabulon_out" "$default_out" "$constant_out" \
  "$work/floor.txt" "$job_json" <<'PY'
import os, statistics, sys
results, tabulon_out, default_out, constant_out, floor_txt, job_json = sys.argv[1:]
runs = {}
for line in open(results):
    writer, wall_ms, user, system, rss_kib = line.split()
    runs.setdefault(writer, []).append(
        (int(wall_ms) / 1000, float(user) + float(system), int(rss_kib) / 1024))
median = {w: [statistics.median(r[i] for r in rs) for i in range(3)] for w, rs in runs.items()}
floor_out = int(open(floor_txt).read().split()[-1])
sizes = {"tabulon": os.path.getsize(tabulon_out), "peer_default": os.path.getsize(default_out),
         "peer_constant_memory": os.path.getsize(constant_out), "floor": floor_out}
names = {"tabulon": "Tabulon", "peer_default": "libxlsxwriter + cJSON, default",
         "peer_constant_memory": "libxlsxwriter + cJSON, constant_memory",
         "floor": "floor: read the job + deflate the XML (C, zlib 6, one core)"}
wall_t, _, rss_t = median["tabulon"]
print("| writer | median wall | median CPU | peak RSS | output | wall vs Tabulon | RSS vs Tabulon |")
print("|---|---|---|---|---|---|---|")
for w in ["tabulon", "peer_default", "peer_constant_memory", "floor"]:
    wall, cpu, rss = median[w]
    print("| %s | %.3f s | %.3f s | %.0f MB | %.2f MB | %.2f | %.2f |" %
          (names[w], wall, cpu, rss, sizes[w] / 1e6, wall / wall_t, rss / rss_t))
for w in ["peer_default", "peer_constant_memory", "floor"]:
    print("Tabulon / %s: wall %.2f, peak RSS %.2f" %
          (w, wall_t / median[w][0], rss_t / median[w][2]))
# Round by round: a round runs every writer once, within seconds, so its ratio holds for the
# machine's speed in that round even when that speed drifts between rounds.
ratios = sorted(t[0] / f[0] for t, f in zip(runs["tabulon"], runs["floor"]))
print("Tabulon / floor, round by round: wall median %.2f (lowest %.2f, highest %.2f)" %
      (statistics.median(ratios), ratios[0], ratios[-1]))
# The job producers' side: storing the job, against the conversion of it.
job_mb = os.path.getsize(job_json) / 1024 / 1024
print()
print("| job producer | median wall | median CPU | peak RSS | wall vs conversion | "
      "CPU vs conversion | RSS vs job JSON (%.1f MB) |" % job_mb)
print("|---|---|---|---|---|---|---|")
cpu_t = median["tabulon"][1]
for w, name in [("put", "tabulon-job put"), ("put_json", "tabulon-job put --json"),
                ("check", "tabulon --check")]:
    wall, cpu, rss = median[w]
    print("| %s | %.3f s | %.3f s | %.0f MB | %.3f | %.3f | %.2f |" %
          (name, wall, cpu, rss, wall / wall_t, cpu / cpu_t, rss / job_mb))
PY
echo "load average (1, 5, 15 min): before $load_before, after $load_after"
"$python" bench/check_outputs.py "$job_json" tabulon="$tabulon_out" \
  peer_default="$default_out" peer_constant_memory="$constant_out"
