#pragma once

#include <array>
#include <cstdint>

// The note model of a four-string bass in standard tuning, highest string on
// top as in tablature: row 0 is G, 1 D, 2 A, 3 E. A pitch class counts
// semitones above C, 0..11; black keys are named as flats.

constexpr int StringCount = 4;
constexpr int PitchColumnCount = 12;

/* 0 <= Row < 4, 0 <= Column < 12: the pitch class sounding there, 0..11. */
std::int32_t NoteAt(std::int32_t Row, std::int32_t Column);

inline constexpr std::array<const char *, 12> NoteNames = {
    "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B",
};
