# Starts a window with xprobe already waiting for it, so that the probe's own
# start-up does not compete with the start it times. Sourced by scripts/bench
# and bench/wayland.sh.
# shellcheck shell=bash

# first_pixel XPROBE COLOUR OUT ERR COMMAND...: runs COMMAND in the background
# with its output in OUT and ERR, adds its id to the caller's STARTED, and
# waits until its window shows COLOUR (RRGGBB) at client (34, 34). Sets
# SHOWN_PID to the command's id, SHOWN_WINDOW to its window and SHOWN_MS to the
# ms from just before its exec until then. Fails if the probe does.
first_pixel() {
    local xprobe=$1 colour=$2 out=$3 err=$4 probe ready t0 i
    shift 4
    coproc PROBE { "$xprobe" first-pixel 34 34 "$colour"; }
    probe=$PROBE_PID
    STARTED+=("$probe")
    read -r ready <&"${PROBE[0]}" || ready=""
    if [ "$ready" = ready ]; then
        t0="${EPOCHREALTIME//[!0-9]/}"
        "$@" >"$out" 2>"$err" &
        SHOWN_PID=$!
        STARTED+=("$SHOWN_PID")
        echo "$SHOWN_PID $t0" >&"${PROBE[1]}"
        # shellcheck disable=SC2034 # for the caller
        read -r SHOWN_WINDOW SHOWN_MS <&"${PROBE[0]}" || true
    fi
    wait "$probe"
    for i in "${!STARTED[@]}"; do [ "${STARTED[i]}" = "$probe" ] && unset 'STARTED[i]'; done
    return 0
}
