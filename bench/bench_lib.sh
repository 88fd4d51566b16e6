# What the benchmark scripts share; sourced, not run.

# write_snt_cfg FILE REPORT_DIR: an SNT.CFG whose tracker directory is D:\SNT\BENCH (D: the
# scripts' own drive, which the scan leaves out) and whose reports go to REPORT_DIR.
write_snt_cfg() {
    python3 - "$1" "$2" <<'PY'
import sys
lengths = [36, 36, 9, 13, 36, 36, 2, 3, 2, 2, 2, 2]
texts = ["D:\\SNT", sys.argv[2], "BENCH", "", "", "D", "Y", "59", "Y", "Y", "Y", "Y"]
record = b"".join(t.encode() + b"\0" * (n - len(t)) for n, t in zip(lengths, texts))
open(sys.argv[1], "wb").write(record)
PY
}

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
