# The processes a bench script starts: each one's id goes into the caller's
# STARTED, and each is ended by that id and then forgotten, before the id can be
# reused. Sourced by scripts/bench and bench/wayland.sh.
# shellcheck shell=bash

# stop PID: ends a process the script started, by its id.
stop() {
    local pid=$1
    kill -TERM "$pid" 2>/dev/null || true
    for _ in {1..100}; do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null || true
    reap "$pid"
}

# stop_started: ends every process the script started and has not ended, the
# newest first.
stop_started() {
    local pids=("${STARTED[@]}") i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop "${pids[i]}"; done
}

# reap PID: waits for a process the script started to end, and forgets its id.
reap() {
    local pid=$1 i
    wait "$pid" 2>/dev/null || true
    for i in "${!STARTED[@]}"; do [ "${STARTED[i]}" = "$pid" ] && unset 'STARTED[i]'; done
    return 0
}

# first_pixel XPROBE COLOUR OUT ERR COMMAND...: starts a window with xprobe
# already waiting for it, so that the probe's own start-up does not compete with
# the start it times. Runs COMMAND in the background with its output in OUT and
# ERR, adds its id to the caller's STARTED, and waits until its window shows
# COLOUR (RRGGBB) at client (34, 34). Sets
# SHOWN_PID to the command's id, SHOWN_WINDOW to its window and SHOWN_MS to the
# ms from just before its exec until then. Fails if the probe does.
first_pixel() {
    local xprobe=$1 colour=$2 out=$3 err=$4 probe ready t0 status=0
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
    wait "$probe" || status=$?
    reap "$probe"
    return "$status"
}
