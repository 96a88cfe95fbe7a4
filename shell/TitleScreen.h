// The attract screen between games: the title drops in, a prompt blinks, and
// every 30 seconds the help picture slides over it and away again.
#pragma once

// True: a left click, start a game. False: Esc, quit the program.
bool TitleScreen();
