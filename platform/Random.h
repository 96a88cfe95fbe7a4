// The game's one pseudo-random generator: uniform values in [0, 1) from a
// fixed seed at start-up.
#pragma once

#include <cstdint>

// A plain draw: the next value.
float Rnd();
// A clock draw: reseeds from the time of day in whole seconds (negated) and
// returns the first value of that sequence.
float RndClock();
// Reseeds from the system timer (Randomize), so later draws vary.
void RandomizeTimer();
// Back to the start-up seed (tests).
void ResetRandom();
