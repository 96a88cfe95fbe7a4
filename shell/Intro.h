// The start-up intro: the splash picture grows out of the centre, stays three
// seconds, then the background comes in through the blinds.
#pragma once

#include <functional>

// `restOfStartUp`, when given, runs while the intro's first frame is up: that
// frame is the old screen alone (the splash grows from nothing), so the
// splash is taken from the pictures only after it, and the start-up that
// loads them can wait until then. What it throws ends the intro.
void PlayIntro(const std::function<void()>& restOfStartUp = {});
