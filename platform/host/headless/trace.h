// The headless host's trace of presented frames and the pictures it writes
// (headless.h lists the rest of its test interface).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace headless {

void KeepTrace(bool on); // collect trace lines in memory
const std::vector<std::string>& TraceLines();
// Writes a width x height RGB565 picture (pitch in pixels) as a 24-bit BMP;
// false when the file cannot be written.
bool WriteBmp(const std::string& path, const uint16_t* pixels, int width, int height, int pitch);

} // namespace headless
