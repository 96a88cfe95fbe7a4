// The meteor shower: after some cleared waves, 60 asteroids fall before the
// next wave. The ship keeps moving and shooting; one touch destroys it.
#pragma once

#include <cstdint>

struct Meteor {
    int32_t x;     // left edge; 0..639 when spawned
    int32_t y;     // top edge; -2879..0 when spawned
    float phase;   // 1 up to (not including) 9; the image is floor(phase)
    uint8_t kind;  // 1..3: asteroid1Sprites, asteroid2Sprites, asteroid3Sprites
    int32_t speed; // pixels per frame: 4 or 5
    int16_t gone;  // shot, fallen below the screen, or cleared
};

constexpr int32_t MeteorCount = 60;
constexpr int32_t MeteorBannerFrames = 200;

extern Meteor meteors[MeteorCount];
extern int32_t meteorsLeft;

// The whole shower: banner, falling phase, and the destruction path when a
// meteor hits the ship. Returns with quitRequested and playerHit set if the
// ship was destroyed.
void MeteorShower();
// Fills meteors from plain draws and sets meteorsLeft to 60.
void InitMeteors();
// One falling frame: moves, animates and draws every meteor, retires those
// below the screen and recounts meteorsLeft.
void UpdateMeteors();
// One frame of the ship in the shower: meteor contacts, the ship, the shot
// and its hits.
void UpdatePlayerInShower();
bool ShotHitsMeteor(int32_t i);
void MeteorHitsShip(int32_t i);
// The ship's explosion inside the shower, until the smoke has nearly gone.
void ExplodeShipInShower();
