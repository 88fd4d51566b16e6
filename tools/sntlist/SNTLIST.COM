#!/bin/sh
# SNTLIST.COM: the report viewer that Zuzorezud finds beside itself on the DOS PATH. The program
# starts it with the report's path (as a host path); it hands the report to the user's pager,
# $PAGER (a command line, as for man and git), else less, else more.
if [ "$#" -eq 0 ]; then
    echo "usage: SNTLIST.COM report-file" >&2
    exit 1
fi
if [ -n "${PAGER:-}" ]; then
    exec /bin/sh -c "$PAGER"' "$@"' SNTLIST.COM "$@"
fi
for pager in less more; do
    if command -v "$pager" >/dev/null 2>&1; then
        exec "$pager" "$@"
    fi
done
# 127, as the shell says of a command it cannot find: the program holds this line on the screen.
echo "SNTLIST.COM: no pager found (neither less nor more); set PAGER" >&2
exit 127
