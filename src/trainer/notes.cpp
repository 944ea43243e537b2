#include "trainer/notes.h"

std::int32_t NoteAt(std::int32_t Row, std::int32_t Column)
{
    // Each string lies a fourth (five semitones, i.e. seven up mod 12) below
    // the one above it; the top string's open note is G.
    return (Row * 7 + Column + 7) % 12;
}
