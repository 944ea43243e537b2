#!/usr/bin/env bash
# Fretlark under a Wayland compositor (weston, headless, pixman) beside the same
# program on an Xvfb: peak memory, start-up and idle wake-ups, medians of RUNS
# runs. On Wayland it runs as start-up chooses under weston, which frames no
# windows itself (Qt's title bar; with Qt 6.4 also the EGL stack Qt loads to
# allow it). With Qt 6.4 it runs again as start-up chooses where the compositor
# frames windows (shared memory alone); Qt 6.5 and later make no such choice, and
# there weston's peak memory is held to at most 1.15x the X11 figure.
# Called by scripts/bench with the build folder; RUNS (3) and IDLE_SECONDS (10)
# may be set in the environment.
set -euo pipefail
source "$(dirname "$0")/started.sh"

BUILD_DIR="$1"
RUNS="${RUNS:-3}"
IDLE_SECONDS="${IDLE_SECONDS:-10}"
PROGRAM="$BUILD_DIR/fretlark"
QT_VERSION="$(sed -n 's/^set(PACKAGE_VERSION "\([0-9.]*\)")/\1/p' \
    "$(sed -n 's/^Qt6_DIR:PATH=//p' "$BUILD_DIR/CMakeCache.txt")/Qt6ConfigVersionImpl.cmake")"
# Whether start-up chooses Wayland buffers itself: only with Qt older than 6.5.
OLD_QT=0
[ "$(printf '%s\n' "$QT_VERSION" 6.5 | sort -V | head -1)" = 6.5 ] || OLD_QT=1
XPROBE="$BUILD_DIR/bench/xprobe"
WORK="$(mktemp -d)"
STARTED=()

cleanup() {
    stop_started
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

now_us() { REPLY="${EPOCHREALTIME//[!0-9]/}"; }

# Voluntary context switches summed over the threads: each is a wake-up after a wait.
wakeups() {
    local total=0 file key value rest
    for file in /proc/"$1"/task/*/status; do
        while read -r key value rest; do
            [ "$key" = voluntary_ctxt_switches: ] && total=$((total + value))
        done 2>/dev/null <"$file" || true
    done
    REPLY=$total
}

peak_mib() {
    awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# After start-up: the idle wake-ups per second and the peak memory of process $1, into $2.
measure_idle() {
    local pid=$1 out=$2 before
    sleep 1
    wakeups "$pid"; before=$REPLY
    sleep "$IDLE_SECONDS"
    wakeups "$pid"
    printf '%s %s\n' "$(awk -v n="$((REPLY - before))" -v s="$IDLE_SECONDS" 'BEGIN { printf "%.1f", n / s }')" \
        "$(peak_mib "$pid")" >>"$out"
}

export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
weston --backend=headless-backend.so --use-pixman --no-config --idle-time=0 --socket=bench \
    --width=1024 --height=640 >"$WORK/weston.log" 2>&1 &
STARTED+=("$!")
for _ in {1..200}; do [ -S "$XDG_RUNTIME_DIR/bench" ] && break; sleep 0.05; done
[ -S "$XDG_RUNTIME_DIR/bench" ] || { cat "$WORK/weston.log" >&2; echo "weston did not start" >&2; exit 1; }

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
STARTED+=("$!")
for _ in {1..200}; do [ -s "$WORK/display" ] && break; sleep 0.05; done
X_DISPLAY=":$(cat "$WORK/display")"

# The ms from just before exec until the program hands the compositor its first frame.
wayland_run() {
    local mode=$1 integration=$2 t0 pid first
    now_us; t0=$REPLY
    env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=bench WAYLAND_DEBUG=client \
        ${integration:+QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=$integration} "$PROGRAM" 2>"$WORK/$mode.log" &
    pid=$!
    STARTED+=("$pid")
    for _ in {1..400}; do grep -q 'attach(wl_buffer' "$WORK/$mode.log" && break; sleep 0.005; done
    # wayland-client stamps each message with the low 32 bits of the wall clock in us, as ms.us.
    first="$(grep -m1 'attach(wl_buffer' "$WORK/$mode.log" | sed -E 's/^\[ *([0-9]+)\.([0-9]+)\].*/\1\2/')"
    awk -v f="$first" -v t="$t0" 'BEGIN { m = 4294967296; printf "%.1f\n", ((f - t % m) % m + m) % m / 1000 }' \
        >>"$WORK/$mode.startup"
    measure_idle "$pid" "$WORK/$mode.idle"
    { grep -Eo 'lib(EGL_mesa|LLVM)[^ ]*|[a-z0-9]+_dri\.so' "/proc/$pid/maps" || true; } | sort -u | tr '\n' ' ' >"$WORK/$mode.gl"
    stop "$pid"
}

x11_run() {
    DISPLAY="$X_DISPLAY" first_pixel "$XPROBE" ffffff /dev/null /dev/null \
        env -u WAYLAND_DISPLAY DISPLAY="$X_DISPLAY" QT_QPA_PLATFORM=xcb "$PROGRAM"
    echo "$SHOWN_MS" >>"$WORK/x11.startup"
    measure_idle "$SHOWN_PID" "$WORK/x11.idle"
    stop "$SHOWN_PID"
}

for ((run = 1; run <= RUNS; run++)); do
    printf '==> Wayland and X11, run %d of %d (%d s idle each)\n' "$run" "$RUNS" "$IDLE_SECONDS"
    x11_run
    wayland_run weston ""
    if ((OLD_QT)); then wayland_run framed none; fi
done

row() {
    local label=$1 mode=$2 startup wake mib
    startup="$(median <"$WORK/$mode.startup")"
    wake="$(awk '{ print $1 }' "$WORK/$mode.idle" | median)"
    mib="$(awk '{ print $2 }' "$WORK/$mode.idle" | median)"
    printf '%-44s %8.1f %8s %10s %8s %10s %6s\n' "$label" "$mib" \
        "$(awk -v a="$mib" -v b="$X11_MIB" 'BEGIN { printf "%.2fx", a / b }')" "$startup" \
        "$(awk -v a="$startup" -v b="$X11_STARTUP" 'BEGIN { printf "%.2fx", a / b }')" "$wake" \
        "$([ "$mode" = x11 ] || cat "$WORK/$mode.gl")"
}
X11_MIB="$(awk '{ print $2 }' "$WORK/x11.idle" | median)"
X11_STARTUP="$(median <"$WORK/x11.startup")"
echo
echo "Wayland beside X11 with Qt $QT_VERSION (medians of $RUNS runs; start-up: X11 until the board shows, Wayland until the first frame is handed over)"
printf '%-44s %8s %8s %10s %8s %10s %6s\n' "" "peak MiB" "vs X11" "start ms" "vs X11" "idle wk/s" "GL stack mapped"
row "X11 (Xvfb)" x11
row "Wayland, weston (Qt's title bar)" weston
if ((OLD_QT)); then
    row "Wayland, compositor frames (shared memory)" framed
else
    WESTON_MIB="$(awk '{ print $2 }' "$WORK/weston.idle" | median)"
    awk -v a="$WESTON_MIB" -v b="$X11_MIB" 'BEGIN {
        ratio = a / b
        printf "weston peak memory %.2fx X11 (at most 1.15x with Qt 6.5 and later): %s\n", ratio, ratio <= 1.15 ? "ok" : "OVER" }'
fi
