// The asset catalogue, the player's death sequence and the geometry helpers
// of the enemy motion.
#pragma once

#include <cstdint>

// Loads every game picture (bkg.bmp .. intro.bmp) into its sprite id.
void LoadSprites();
// Loads the six sounds into their sound ids.
void LoadSounds();

// The ship blows up, the survivors leave in single file, the Vexan gloats.
// Always ends with quitRequested set.
void RunDeathSequence();

// Distance between (ax, ay) and (bx, by).
float Distance(float ax, float ay, float bx, float by);
// Steering angle in radians from a to b: atan(dx / dy), plus 3.1415 when the
// target lies below, 0 on the same row.
double AngleTo(float ax, float ay, float bx, float by);
