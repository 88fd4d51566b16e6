#!/usr/bin/env bash
# The whole table of what a user runs, in one command: builds the release build's snt and the
# benchmarks, makes the trees on disk if they are not there yet, runs bench/user_table on both
# and prints the table (also kept in build/bench/table.txt). About 10 to 15 minutes on a quiet
# machine of 15 processors; the trees, once made, stay for the next run.
#
#   bench/run-table.sh [user_table options...]     (e.g. --runs 3, --cpus 0,1, --snt-threads 0)
#
# SNT_TREES names the directory of the trees (default /work/trees). Dropping the caches for the
# cold rows needs root; without it they are left out with a note.
set -euo pipefail
cd "$(dirname "$0")/.."
trees="${SNT_TREES:-/work/trees}"
start=$SECONDS
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target snt user_table floor_walk make_trees >/dev/null
mkdir -p "$trees"
[ -d "$trees/files-1m" ] || build/bench/make_trees generate "$trees/files-1m"
[ -d "$trees/usr-copy" ] || build/bench/make_trees replicate /usr "$trees/usr-copy"
build/bench/user_table --trees "$trees" "$@" files-1m usr-copy | tee build/bench/table.txt
echo "bench/run-table.sh: $((SECONDS - start)) s in all"
