// The trigonometry the game's enemies move by, over every input the game can
// give it, as one checksum: the native and the browser builds of this file
// must print the same line, or the enemies would not fly the same paths in
// both. The two C libraries differ in the last bit of some sines; what the
// game keeps of them (a float, a whole pixel) must not.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
uint64_t sum = 1469598103934665603ull;
int count = 0;

template <typename T> void Add(T value) {
    unsigned char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    for (unsigned char b : bytes) {
        sum ^= b;
        sum *= 1099511628211ull;
    }
    ++count;
}
} // namespace

int main() {
    // The leader's heading (whole degrees taken as radians: 0..359, and the
    // -90 and 270 it is given) and the followers' angles (whole radians from
    // an arc tangent plus 0 or 3.1415), times each speed and direction.
    for (int heading = -90; heading <= 359; ++heading)
        for (int dir = -1; dir <= 1; dir += 2) {
            Add(static_cast<float>(std::sin(static_cast<double>(heading)) * 10 * dir));
            Add(static_cast<float>(std::cos(static_cast<double>(heading)) * 6 * dir));
        }
    for (int angle = -2; angle <= 5; ++angle)
        for (int i = 1; i <= 5; ++i)
            for (int dir = -1; dir <= 1; dir += 2) {
                Add(static_cast<float>(std::sin(static_cast<double>(angle)) * (10 + i) * dir));
                Add(static_cast<float>(std::cos(static_cast<double>(angle)) * (6 + i) * dir));
            }
    // The entrance circle: angles from 0 in steps of 0.1f up to 6.28, every
    // radius the circle widens through, rounded to whole pixels.
    for (float angle = 0; angle <= 6.28; angle += 0.1f)
        for (int radius = 0; radius <= 75; ++radius) {
            Add(std::nearbyint(std::sin(static_cast<double>(angle)) * radius + 300));
            Add(std::nearbyint(std::cos(static_cast<double>(angle)) * radius + 220));
        }
    std::printf("%d values, checksum %016llx\n", count, static_cast<unsigned long long>(sum));
}
