# The sanitizers' settings for the runs of scripts/test-sanitized and scripts/test-planted.
# shellcheck shell=bash

# Exports the settings with the reports kept in the folder given: a report from a
# test, or from a program a test starts, leaves a file there. HALT=0 lets a
# ThreadSanitizer run go on after a report, so that its status at exit tells.
sanitizer_environment() {
    local reports=$1
    export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:print_stacktrace=1:log_path=$reports/asan"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
    export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
    # Debian's Qt is not built with TSan and orders its threads with futexes TSan
    # cannot see, so only calls from the project's own (instrumented) code count.
    # The Wayland test starts processes once its own threads run.
    export TSAN_OPTIONS="halt_on_error=${HALT:-1}:second_deadlock_stack=1:ignore_noninstrumented_modules=1:die_after_fork=0:log_path=$reports/tsan:suppressions=$ROOT/tests/tsan.supp"
}
