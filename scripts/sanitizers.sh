# The sanitizers' settings for the runs of scripts/test-sanitized and scripts/test-planted.
# shellcheck shell=bash
source "$ROOT/scripts/tsan-qt.sh"

# Exports the settings with the reports kept in the folder given: a report from a
# test, or from a program a test starts, leaves a file there. HALT=0 lets a
# ThreadSanitizer run go on after a report, so that its status at exit tells.
sanitizer_environment() {
    local reports=$1
    export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:print_stacktrace=1:log_path=$reports/asan"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
    export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
    # Every module counts, the uninstrumented system libraries' calls into libc
    # included: the toolkit is built with TSan (scripts/tsan-qt.sh), and what
    # the libraries below it do unseen is suppressed frame by frame. The Wayland
    # test starts processes once its own threads run.
    export TSAN_OPTIONS="halt_on_error=${HALT:-1}:second_deadlock_stack=1:die_after_fork=0:log_path=$reports/tsan:suppressions=$ROOT/tests/tsan.supp"
}

# Readies BUILD_DIR for a ThreadSanitizer build against the Qt built with it
# (built first where missing), afresh where it was made against another Qt;
# TSAN_QT_CMAKE_OPTIONS then holds the CMake options that choose that Qt.
use_tsan_qt() {
    ensure_tsan_qt
    if [ "$(cat "$BUILD_DIR/.qt-prefix" 2>/dev/null)" != "$TSAN_QT_PREFIX" ]; then
        rm -rf "$BUILD_DIR" && mkdir -p "$BUILD_DIR"
        echo "$TSAN_QT_PREFIX" >"$BUILD_DIR/.qt-prefix"
    fi
    TSAN_QT_CMAKE_OPTIONS=(-DCMAKE_PREFIX_PATH="$TSAN_QT_PREFIX")
}
