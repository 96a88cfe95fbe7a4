// The headless host's built-in player (zorvane-headless --autopilot), a test
// tool for long unattended runs. It sees only what the host sees of each
// presented frame, the trace line's scene and fields, and acts only through
// the headless host's input, like a script: it clicks the title away, steers
// under the target and keeps the fire button down while playing, types
// "AUTO" and Enter at the name entry and clicks the table away.
// Only code linked with the headless host may include this.
#pragma once

#include <string>

namespace autopilot {

// Turns the player on or off; off also lets go of everything it holds.
void Enable(bool on);
bool Enabled();
// Looks at one presented frame and acts: `scene` is the trace's scene name,
// `fields` its " key=value" fields. The input is seen by the game's next reads.
void Frame(const std::string& scene, const std::string& fields);

} // namespace autopilot
