#!/usr/bin/env bash
# A network drive: a tree read over sshfs from this machine itself (loopback), as a user maps a
# share of another machine. A private sshd on a free port with keys of its own, made for the run
# and removed after it; each run mounts the tree afresh, so that no run finds the attributes the
# one before it left in sshfs's cache. Times `snt /SCAN /QUIET` over the mount beside `find
# -printf` and the floor walker on 1 and 8 threads, RUNS interleaved runs (default 3), medians.
#
#   bench/sshfs_bench.sh [TREE]      (default /work/trees/usr-copy)
#
# Needs sshd, sshfs and /dev/fuse; the release build's snt and floor_walk.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench_lib.sh
snt="$PWD/build/snt"
floor="$PWD/build/bench/floor_walk"
for tool in "$snt" "$floor"; do
    [ -x "$tool" ] || { echo "build first: cmake --preset release && cmake --build --preset release" >&2; exit 1; }
done
for tool in sshfs /usr/sbin/sshd ssh-keygen fusermount; do
    command -v "$tool" >/dev/null || { echo "sshfs_bench: $tool is not installed" >&2; exit 1; }
done
tree="$(realpath "${1:-/work/trees/usr-copy}")"
runs="${RUNS:-3}"
work="$(mktemp -d /tmp/snt-sshfs-bench-XXXXXX)"
mnt="$work/mnt"
mkdir -p "$mnt" "$work/pc/SNT/BENCH"
cleanup() {
    mountpoint -q "$mnt" && fusermount -u "$mnt"
    [ -f "$work/sshd.pid" ] && kill "$(cat "$work/sshd.pid")" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/user_key"
cp "$work/user_key.pub" "$work/authorized_keys"
chmod 600 "$work/authorized_keys"
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
cat >"$work/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PidFile $work/sshd.pid
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
Subsystem sftp internal-sftp
EOF
/usr/sbin/sshd -f "$work/sshd_config"
for _ in $(seq 50); do [ -f "$work/sshd.pid" ] && break; sleep 0.1; done

mountTree() {
    sshfs -p "$port" -o IdentityFile="$work/user_key" -o StrictHostKeyChecking=no \
        -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR "$(id -un)@127.0.0.1:$tree" "$mnt"
}

write_snt_cfg "$work/pc/SNT.CFG" 'D:\'

timed() { # name command...
    local name="$1"
    shift
    mountTree
    /usr/bin/time -f "%e %U %S" -a -o "$work/$name.times" "$@" >/dev/null
    fusermount -u "$mnt"
}
names=(snt find floor1 floor8)
for run in $(seq "$runs"); do
    rm -f "$work"/pc/SNT/BENCH/*.SNT
    timed snt env -C "$work/pc" SNT_PATH= XDG_DATA_HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
        "SNT_DRIVES=C=$mnt;D=$work/pc" setsid -w "$snt" /SCAN /QUIET </dev/null
    timed find find "$mnt" -printf '%s %T@ %m %p\n'
    timed floor1 "$floor" --threads 1 "$mnt"
    timed floor8 "$floor" --threads 8 "$mnt"
done

echo "tree: $tree over sshfs (loopback, a fresh mount each run), $runs runs"
floor8="$(cut -d' ' -f1 "$work/floor8.times" | median)"
for name in "${names[@]}"; do
    wall="$(cut -d' ' -f1 "$work/$name.times" | median)"
    cpu="$(awk '{ print $2 + $3 }' "$work/$name.times" | median)"
    printf '%-26s median wall %7s s, CPU %6s s, %5.2fx the 8-thread floor   (runs: %s)\n' \
        "$(case $name in snt) echo "snt /SCAN /QUIET" ;; find) echo "find -printf" ;;
            floor1) echo "floor, 1 thread" ;; floor8) echo "floor, 8 threads" ;; esac)" \
        "$wall" "$cpu" "$(echo "$wall / $floor8" | bc -l)" \
        "$(cut -d' ' -f1 "$work/$name.times" | tr '\n' ' ')"
done
