// The player's ship and its single shot: input, drawing, hits on the wave and
// the stage-clear sequence.
#pragma once

#include <cstdint>

// ---- ship and shot (reset at every game start) ----
extern int16_t playerX;      // left edge of the ship, kept within 0..555
extern int16_t playerY;      // top edge of the ship
extern float shipFrame;      // phase of the loaded ship, 0 up to 4 by 0.5
extern int16_t shotX, shotY; // top-left corner of the shot in flight
extern int32_t shotReady;    // 1: a shot may be fired; 0: the shot is in flight
extern int32_t fireCooldown; // frames before the next shot may be fired
extern int16_t playerHit;    // the ship has been destroyed (non-zero)
extern int32_t stage;        // current stage number

// Polls mouse and keyboard, moves the ship, watches Esc and, unless noFire,
// fires. Called on every pass of every loop that lets the player steer.
void ReadPlayerInput(bool noFire);
// Once per game frame: draws ship and shot, moves the shot, resolves its hit
// and runs the stage-clear sequence when the wave is wiped out.
void UpdatePlayer();
