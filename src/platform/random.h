#pragma once

#include <functional>

// The program's one source of chance: uniform integers, seeded once per run.
namespace Platform {

/* Seeds the generator from the high-resolution counter; called once per run. */
void Randomize();
/* A uniformly drawn integer in 0 .. range - 1. */
int Random(int range);

// Tests choose the draws through this seam; an empty function restores the generator.
void setRandomSource(std::function<int(int range)> source);

} // namespace Platform
