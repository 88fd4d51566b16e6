#!/usr/bin/env bash
# The daily job as cron runs it: `snt /SCAN /QUIET` without a terminal over a tree mapped as C:,
# beside `find` listing the same tree with sizes, times and modes. Wall time and peak memory of
# each, RUNS interleaved runs (default 3), medians last.
#
#   bench/unattended_scan_bench.sh [TREE]
#
# TREE is any directory (the scan benchmark's generated tree, a copy of /usr). Without one, a tree
# of 1,000,000 files in about 60,000 directories, with long and spaced names, is made in a
# temporary directory first (about a minute) and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench_lib.sh
snt="$PWD/build/snt"
[ -x "$snt" ] || { echo "build first: cmake -S . -B build && cmake --build build" >&2; exit 1; }
runs="${RUNS:-3}"
work="$(mktemp -d /tmp/snt-scan-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT

tree="${1:-}"
if [ -z "$tree" ]; then
    tree="$work/tree"
    python3 - "$tree" <<'PY'
import os, sys
root = sys.argv[1]
os.makedirs(root)
files = 0
tops = ["src", "lib", "include", "share", "Program Files", "doc", "x86_64-linux-gnu", "a"]
for a in range(40):
    pa = os.path.join(root, f"{tops[a % len(tops)]}{a}")
    os.mkdir(pa)
    for b in range(40):
        pb = os.path.join(pa, f"module_{b:02d}.d" if b % 3 else f"M{b}")
        os.mkdir(pb)
        for c in range(37):
            pc = os.path.join(pb, f"very_long_directory_name_{c}" if c % 5 == 0 else f"D{c}")
            os.mkdir(pc)
            for f in range(17):
                if files == 1000000:
                    break
                name = f"file{f}.txt" if f % 4 else f"Some Long File Name {f}.dat"
                with open(os.path.join(pc, name), "wb") as out:
                    out.write(b"x" * (f % 7))
                files += 1
PY
fi

# The tracker directory on a drive of its own, which the scan leaves out.
mkdir -p "$work/pc/SNT/BENCH"
write_snt_cfg "$work/pc/SNT.CFG" 'D:\'

: >"$work/snt.times"
: >"$work/find.times"
for run in $(seq "$runs"); do
    rm -f "$work"/pc/SNT/BENCH/*.SNT
    # An empty settings directory: no snt.conf of the machine's changes the run.
    (cd "$work/pc" && env SNT_PATH= XDG_DATA_HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
        "SNT_DRIVES=C=$tree;D=$work/pc" \
        /usr/bin/time -f "%e %M" -a -o "$work/snt.times" setsid -w "$snt" /SCAN /QUIET </dev/null)
    /usr/bin/time -f "%e %M" -a -o "$work/find.times" \
        find "$tree" -printf '%s %T@ %m %p\n' >/dev/null
done
tracker="$(ls "$work"/pc/SNT/BENCH/*.SNT)"
echo "tracker file: $(stat -c %s "$tracker") bytes"
for tool in snt find; do
    wall="$(cut -d' ' -f1 "$work/$tool.times" | median)"
    peak="$(cut -d' ' -f2 "$work/$tool.times" | median)"
    runsShown="$(cut -d' ' -f1 "$work/$tool.times" | tr '\n' ' ')"
    printf '%-22s median wall %6s s, peak %7s KiB   (runs: %s)\n' \
        "$( [ "$tool" = snt ] && echo "snt /SCAN /QUIET" || echo "find -printf")" \
        "$wall" "$peak" "$runsShown"
done
