/*
 * Computes the polygon distances, noise and lighting behind the painted pictures. Noise is
 * layered: Fbm sums octaves of ValueNoise, which blends four Hash values. For lighting,
 * BevelNormal turns a distance and its gradient into a normal, and Shade turns that into a colour.
 * Nothing here keeps state, so equal inputs give equal pictures.
 */
#include "tools/assets/Shapes.h"

namespace art {

// Needs at least one point, and neighbouring points must differ because each edge's squared length
// is a divisor. Squared distances are compared, leaving one root for the end.
float Polygon(V2 p, const std::vector<V2>& v) {
    float d = Dot(p - v[0], p - v[0]);
    float s = 1;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        V2 e = v[j] - v[i], w = p - v[i];
        V2 b = w - e * Clamp01(Dot(w, e) / Dot(e, e));
        d = std::min(d, Dot(b, b));
        bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
        // Each edge that crosses the horizontal ray from p flips the sign, so an odd count ends
        // negative, meaning inside.
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

float MirroredPolygon(V2 p, float axis, const std::vector<V2>& rightHalf) {
    std::vector<V2> full = rightHalf;
    // Walking backwards keeps the outline in one continuous turn. Points on the axis are skipped,
    // as their mirror images would repeat them and could make a zero-length edge.
    for (auto it = rightHalf.rbegin(); it != rightHalf.rend(); ++it)
        if (std::fabs(it->x - axis) > 1e-4f) full.push_back({2 * axis - it->x, it->y});
    return Polygon(p, full);
}

float Hash(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / 16777215.0f;
}

float ValueNoise(float x, float y, uint32_t seed, int period) {
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - x0, fy = y - y0;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    auto at = [&](int ix, int iy) {
        if (period > 0) {
            ix = ((ix % period) + period) % period;
            // The second modulo brings negative cells into range: with period 4, -1 becomes 3.
            iy = ((iy % period) + period) % period;
        }
        return Hash(ix, iy, seed);
    };
    float a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}

float Fbm(float x, float y, uint32_t seed, int octaves, int period) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * ValueNoise(x, y, seed + o * 101u, period);
        norm += amp;
        if (period > 0) {
            x *= 2;
            y *= 2;
        } else {
            // Turn each octave a little, so no lattice lines line up.
            float nx = 1.6f * x - 1.2f * y + 17.3f, ny = 1.2f * x + 1.6f * y + 5.1f;
            x = nx;
            y = ny;
        }
        // Frequency doubles per octave, so the period in cells doubles too and each octave tiles
        // over the same span; 0 stays 0.
        period *= 2;
        amp *= 0.5f;
    }
    return sum / norm;
}

V3 BevelNormal(float d, V2 grad, float bevel) {
    float s = 1 - Clamp01(-d / bevel); // 1 at the edge, 0 on the flat
    // Halfway into the bevel s is 0.5, squared to 0.25, so the tilt gathers near the edge.
    s = s * s;
    return Normalize({grad.x * s, grad.y * s, 1 - 0.85f * s});
}

Rgb Shade(const Material& m, V3 n) {
    float diff = std::max(0.0f, Dot(n, kKeyLight));
    // Soft banding gives the painted two-or-three-tone look.
    float banded = std::floor(diff * 4) / 4;
    // For example, 0.6 bands down to 0.5 and blends to 0.33 + 0.225 = 0.555.
    diff = 0.55f * diff + 0.45f * banded;
    V3 h = Normalize({kKeyLight.x, kKeyLight.y, kKeyLight.z + 1});
    float specular = std::pow(std::max(0.0f, Dot(n, h)), m.rough) * m.shine;
    float rim = std::pow(std::max(0.0f, Dot(n, kRimLight)), 2.0f) * m.rimPower;
    Rgb c = m.base * (m.ambient + 0.95f * diff) + m.rim * rim + Rgb{1, 1, 1} * specular;
    return c;
}

} // namespace art
