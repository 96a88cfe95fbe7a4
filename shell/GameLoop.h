// One game: the per-game reset, the wave taunt and entrance, the game loop
// and the end of the game.
#pragma once

// Plays one game from the reset to its end (Esc, or the ship destroyed and
// the Vexan's gloat), then the high-score check.
void PlayGame();

// The state every game starts from: the ship at rest in the middle with its
// shot ready, no projectiles, explosions or smoke, score 0, stage 1, a fresh
// wave at the portal. PlayGame then draws the leader's heading and reseeds.
void ResetGame();

// Draws one frame of the playfield into the back buffer in the game loop's
// order: background, enemies, ship and shot, projectiles, explosions, smoke,
// HUD. The death sequence's burning phase draws the same frame.
void DrawGameFrame();

// Sets the trace fields of the next presented frame when tracing is on:
// " stage= score= x= shot= enemies= eshots= expl= smoke= target= epos=" under
// `scene` (target: the x centre of the live enemy or meteor nearest the shot,
// or -; epos: X:Y of each live enemy in wave order, comma-separated, or -).
// Every loop that shows the playfield calls it just before PresentFrame.
void TraceFrame(const char* scene);
