// The start-up intro: the splash picture grows out of the centre, stays three
// seconds, then the background comes in through the blinds.
#pragma once

void PlayIntro();
