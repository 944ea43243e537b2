#pragma once

#include <chrono>

// How long the real-window tests wait for the program: one figure for every
// suite, times FRETLARK_TEST_TIME_FACTOR (CMake's cache variable, raised for a
// slow builder or an emulator), which also scales each suite's CTest limit.

#ifndef FRETLARK_TEST_TIME_FACTOR
#define FRETLARK_TEST_TIME_FACTOR 1
#endif

/* For the program's window to show after it is started, and for the program to
   end after its window is closed. Start-up takes well under a second on an idle
   machine; under AddressSanitizer on a loaded one it has taken over 10 s. */
constexpr std::chrono::milliseconds WindowPatience = std::chrono::seconds(30) * FRETLARK_TEST_TIME_FACTOR;
constexpr int WindowPatienceMs = int(WindowPatience.count());
