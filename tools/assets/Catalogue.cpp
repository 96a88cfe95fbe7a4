// The pictures in the order the game loads them.
#include "tools/assets/Art.h"

namespace art {

// Paints the whole set of pictures and pairs each with its file name, in load order. The order is
// the contract: moving an add call moves every later picture. File numbers start at 1 while the
// painters count from 0, so load01.bmp is PlayerShip(0), whereas player.bmp uses the default
// charge of -1. The mines run the other way round from what one might expect: mine-1.bmp is the
// lit one.
std::vector<Picture> AllPictures() {
    std::vector<Picture> p;
    auto add = [&](std::string name, Canvas c) { p.push_back({std::move(name), std::move(c)}); };
    add("bkg.bmp", Background());
    add("player.bmp", PlayerShip());
    add("shot.bmp", Shot());
    add("alien.bmp", Alien());
    for (int i = 1; i <= 4; ++i)
        add("load0" + std::to_string(i) + ".bmp", PlayerShip(i - 1));
    for (int i = 1; i <= 5; ++i)
        add("explo0" + std::to_string(i) + ".bmp", Explosion(i - 1));
    add("missile.bmp", Missile(false));
    add("missile2.bmp", Missile(true));
    add("red.bmp", RedBall());
    add("mine-1.bmp", Mine(true));
    add("mine-2.bmp", Mine(false));
    add("yellow.bmp", Yellow(0));
    add("yellow2.bmp", Yellow(1));
    add("yellow3.bmp", Yellow(2));
    add("help.bmp", Help());
    add("title.bmp", Title());
    for (int i = 1; i <= 6; ++i)
        add("portal0" + std::to_string(i) + ".bmp", Portal(i - 1));
    for (int i = 1; i <= 12; ++i)
        add("smoke" + std::to_string(i) + ".bmp", Smoke(i - 1));
    add("vexan1.bmp", Vexan(false));
    add("vexan2.bmp", Vexan(true));
    // The rocks are loaded interleaved: ast11, ast21, ast31, ast12, ...
    for (int i = 1; i <= 8; ++i)
        for (int s = 1; s <= 3; ++s)
            add("ast" + std::to_string(s) + std::to_string(i) + ".bmp", Asteroid(s, i - 1));
    add("intro.bmp", Intro());
    add("fonte.bmp", Font());
    return p;
}

} // namespace art
