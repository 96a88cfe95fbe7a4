// Every picture, sound and the starting high-score table of the game, drawn
// and synthesised from code.
#pragma once

#include "tools/assets/Canvas.h"

#include <cstdint>
#include <string>
#include <vector>

namespace art {

// ---- ships (Ships.cpp, Vexan.cpp) ----
// The player's ship; charge 0..3 adds the glowing charge at the nose.
Canvas PlayerShip(int charge = -1);
// The ship alone on a transparent square, for the desktop icons.
std::vector<uint8_t> PlayerIconRgba(int size);
Canvas Alien();
Canvas Vexan(bool laughing);

// ---- enemy fire (Projectiles.cpp) ----
Canvas Shot();
Canvas Missile(bool heavy);
Canvas RedBall();
Canvas Mine(bool lit);
Canvas Yellow(int fade); // 0 the shot, 1 and 2 its fading after-images

// ---- effects (Effects.cpp) ----
Canvas Explosion(int frame); // 0..4
Canvas Portal(int frame);    // 0..5
Canvas Smoke(int frame);     // 0..11

// ---- space (Space.cpp) ----
Canvas Background();
Canvas Asteroid(int series, int frame); // series 1..3, frame 0..7

// ---- lettering (Lettering.cpp, Screens.cpp) ----
Canvas Font();
Canvas Title();
Canvas Intro();
Canvas Help();
// Small label text for the contact sheet (7 pixels a character).
void DrawLabel(Canvas& c, int x, int y, const std::string& text, Rgb colour);

struct Picture {
    std::string name;
    Canvas canvas;
};
// The 69 pictures in the order the game loads them, the font last.
std::vector<Picture> AllPictures();

// ---- sounds (Sounds.cpp) ----
constexpr int kRate = 22050;
struct Sound {
    std::string name;
    std::vector<int16_t> samples;
};
// The six sounds in load order.
std::vector<Sound> AllSounds();
// A canonical 44-byte-header mono 16-bit PCM RIFF/WAVE file.
std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples);

// ---- the high-score table (HighScores.cpp) ----
// Ten 18-byte records: name (10 bytes, space padded), score, level.
std::vector<uint8_t> StartingHighScores();

} // namespace art
