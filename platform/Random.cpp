#include "platform/Random.h"

#include "platform/replay/replay.h"

// A 24-bit linear congruential generator: cheap, exact in single precision
// (every value is a multiple of 2^-24) and the same on every machine.
namespace {
constexpr uint32_t StartSeed = 0x50000;
uint32_t state = StartSeed;

float Next() {
    state = (state * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    return static_cast<float>(state) / 16777216.0f;
}

void Seed(uint32_t value) {
    // Fold the value into 24 bits so nearby seeds still start far apart.
    value ^= value >> 16;
    value *= 0x45D9F3Bu;
    value ^= value >> 16;
    state = value & 0xFFFFFFu;
}
} // namespace

float Rnd() {
    return Next();
}

float RndClock() {
    Seed(static_cast<uint32_t>(-replay::SecondsOfDay()));
    return Next();
}

void RandomizeTimer() {
    Seed(replay::TimerSeed());
}

void ResetRandom() {
    state = StartSeed;
}
