#!/bin/sh
# Stands in for pkexec in the relaunch tests. Records the command it was given and whether the
# process that started it is still alive (pkexec refuses to serve an orphan), then runs the
# command as pkexec would, from another folder, but without giving it any rights.
record=${VELMORA_STUB_RECORD:?}
printf '%s\n' "$@" >"$record/command"
if [ "$PPID" -ne 1 ] && kill -0 "$PPID" 2>/dev/null; then
    echo alive
else
    echo gone
fi >"$record/parent"
cd / || exit 1
"$@" >"$record/copy_output" 2>"$record/copy_error"
echo "$?" >"$record/copy_status"
