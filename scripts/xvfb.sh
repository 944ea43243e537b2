# A private Xvfb for the scripts that drive the program in a real X window.
# shellcheck shell=bash

# Starts Xvfb on a display number it picks itself, so parallel runs never meet,
# keeping its log in the folder given; sets XVFB_PID and exports DISPLAY for the
# programs started after it. The caller ends it by that id.
start_xvfb() {
    local scratch=$1 display=""
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -br -nolisten tcp \
        3>"$scratch/xvfb.display" 2>"$scratch/xvfb.log" &
    XVFB_PID=$!
    for _ in {1..400}; do
        read -r display 2>/dev/null <"$scratch/xvfb.display" || true
        [ -n "$display" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.05
    done
    if [ -z "$display" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        cat "$scratch/xvfb.log" >&2
        echo "Xvfb did not start" >&2
        return 1
    fi
    # Programs started here get this display at scale 1, whatever the caller's session uses.
    export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
    unset WAYLAND_DISPLAY QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS
}
