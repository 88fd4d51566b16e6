#!/usr/bin/env bash
# The daily job with its report as cron runs it: `snt /SCAN /QUIET /REPORT` without a terminal,
# the day after a scan, over a tree of a million files of which CHANGES (default 1,000) changed,
# beside `mtree -f` checking the same tree against its manifest of the day before (the
# tool an administrator would run from cron instead). Wall time, CPU time (user + system) and
# peak memory of each, RUNS interleaved runs (default 3), medians last; goal: snt at least 4
# times faster.
#
#   bench/daily_report_bench.sh [TREE]        (default /work/trees/files-1m, see its README)
#
# TREE is only read. Its copy, in WORK (SNT_DAILY_WORK, default /work/trees-daily: on the same
# file system, for hard links), is made with cp -al, and the changes are made in the copy: a file
# to be resized, touched or made read-only is first replaced by a copy of its own (its size, times
# and mode; the tree's files are sparse, so the copy holds what they hold), so that nothing of
# the tree changes. A fifth of the changes each: files added, removed, one byte larger (date
# kept), two seconds later, and made read-only (or writable again). WORK is removed at the end.
#
# A program that takes longer than LIMIT seconds (default 600) is stopped and not run again: its
# time is then a lower bound, marked ">" (mtree -f looks each file up in a list that grows with
# its directory, and the tree has directories of 100,000 files: some 4 minutes here). snt lists
# a link to a changed file as changed too: it sees the file the link leads to.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench_lib.sh
snt="$PWD/build/snt"
[ -x "$snt" ] || { echo "build first: cmake --preset release && cmake --build --preset release" >&2; exit 1; }
command -v mtree >/dev/null || { echo "mtree is not installed (apt-get install mtree-netbsd)" >&2; exit 1; }
tree="$(realpath "${1:-/work/trees/files-1m}")"
runs="${RUNS:-3}"
changes="${CHANGES:-1000}"
limit="${LIMIT:-600}"
work="${SNT_DAILY_WORK:-/work/trees-daily}"
[ -e "$work" ] && { echo "$work is there already: remove it first" >&2; exit 1; }
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

echo "copying $tree with hard links into $work/tree ..."
cp -al "$tree" "$work/tree"

# The PC: C: the copy, D: (left out of the scan) SNT.CFG, the tracker files and the report; a
# detailed report of the three sections, attributes compared (a file made read-only is modified).
mkdir -p "$work/pc/SNT/BENCH" "$work/pc/RPT"
write_snt_cfg "$work/pc/SNT.CFG" 'D:\RPT\'
daily() { # CLOCK ARGUMENTS...: one run of snt as cron starts it, its times appended to snt.times
    local clock="$1"
    shift
    (cd "$work/pc" && env SNT_PATH= XDG_DATA_HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
        "SNT_DRIVES=C=$work/tree;D=$work/pc" "SNT_CLOCK=$clock" \
        /usr/bin/time -f "TIMES %e %U %S %M" -a -o "$work/snt.times" \
        timeout "$limit" setsid -w "$snt" "$@" </dev/null >"$work/snt.out" 2>"$work/snt.err")
}
keys=(-k type,size,time,mode)

echo "the day before: snt /SCAN /QUIET and mtree -c ..."
daily "2024-06-01 10:00" /SCAN /QUIET
mtree -c "${keys[@]}" -p "$work/tree" >"$work/day1.mtree"
: >"$work/snt.times"

echo "making $changes changes in the copy ..."
python3 - "$work/tree" "$changes" <<'PY'
import os, stat, sys
root, count = sys.argv[1], int(sys.argv[2])
files = []
for directory, subdirectories, names in os.walk(root):
    subdirectories.sort()
    for name in sorted(names):
        path = os.path.join(directory, name)
        st = os.lstat(path)
        # A size of 4 GiB and more is FFFFFFFFh in a tracker file: one byte more would not show.
        if stat.S_ISREG(st.st_mode) and st.st_size < 0xFFFFFFFF:
            files.append(path)
kinds = ["added", "removed", "resized", "touched", "mode"]
step = len(files) // count
picked = files[step // 2::step][:count]

def own_copy(path):
    """The file as a file of its own, no longer a link to the tree's: same size, times, mode."""
    st = os.stat(path)
    temporary = path + ".snt-copy"
    with open(path, "rb") as source, open(temporary, "wb") as copy:
        if st.st_blocks == 0:
            copy.truncate(st.st_size)  # sparse, all of it a hole
        else:
            while block := source.read(1 << 20):
                copy.write(block)
    os.chmod(temporary, stat.S_IMODE(st.st_mode))
    os.utime(temporary, ns=(st.st_atime_ns, st.st_mtime_ns))
    os.replace(temporary, path)
    return st

for i, path in enumerate(picked):
    kind = kinds[i % len(kinds)]
    if kind == "added":
        with open(os.path.join(os.path.dirname(path), "snt-daily-new-%d.txt" % i), "w") as new:
            new.write("new\n")
    elif kind == "removed":
        os.remove(path)  # the copy's link only
    elif kind == "resized":
        st = own_copy(path)
        os.truncate(path, st.st_size + 1)
        os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))
    elif kind == "touched":
        st = own_copy(path)
        os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns + 2_000_000_000))
    else:
        st = own_copy(path)
        writable = st.st_mode & stat.S_IWUSR
        os.chmod(path, (st.st_mode & ~0o222) if writable else (st.st_mode | stat.S_IWUSR))
print("%d files in the tree, %d changed" % (len(files), len(picked)))
PY

: >"$work/mtree.times"
for run in $(seq "$runs"); do
    # The day after, afresh each time: today's tracker file and the report not there yet.
    rm -f "$work/pc/SNT/BENCH/D240602.SNT" "$work/pc/RPT/HARDDRIV.RPT"
    status=0
    daily "2024-06-02 10:00" /SCAN /QUIET /REPORT || status=$?
    lines=$(($(wc -l <"$work/snt.out") - 1))
    echo "snt run $run: exit code $status, $lines changes listed, $(wc -l <"$work/snt.err") lines on standard error"
    [ "$status" = 1 ] || { cat "$work/snt.err" >&2; exit 1; }
    # Stopped at the limit once, it is not run again.
    [ -n "${stopped:-}" ] && continue
    status=0
    /usr/bin/time -f "TIMES %e %U %S %M" -a -o "$work/mtree.times" \
        timeout "$limit" mtree -f "$work/day1.mtree" "${keys[@]}" -p "$work/tree" \
        >"$work/mtree.out" 2>&1 || status=$?
    echo "mtree run $run: exit code $status, $(wc -l <"$work/mtree.out") lines"
    [ "$status" = 124 ] && stopped=1
done

# GNU time's own lines ("Command exited with non-zero status 1") left out.
field() { awk -v f="$2" '$1 == "TIMES" { print (f == "cpu") ? $3 + $4 : $(f + 1) }' "$1"; }
show() { # NAME TIMES-FILE [STOPPED]
    printf '%-28s median wall %s%7s s, CPU %7s s, peak %8s KiB   (runs: %s)\n' "$1" \
        "$([ -n "${3:-}" ] && echo ">" || echo " ")" "$(field "$2" 1 | median)" \
        "$(field "$2" cpu | median)" "$(field "$2" 4 | median)" "$(field "$2" 1 | tr '\n' ' ')"
}
echo
show "snt /SCAN /QUIET /REPORT" "$work/snt.times"
show "mtree -f (the same changes)" "$work/mtree.times" "${stopped:-}"
sntWall="$(field "$work/snt.times" 1 | median)"
mtreeWall="$(field "$work/mtree.times" 1 | median)"
awk -v s="$sntWall" -v m="$mtreeWall" -v more="${stopped:+more than }" \
    'BEGIN { printf "mtree -f / snt: %s%.1fx (goal: at least 4x)\n", more, m / s }'
