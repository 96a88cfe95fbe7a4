// Graphics error texts: the DirectDraw name of a code, or a generic text.
#pragma once

#include <cstdint>
#include <string>

// `description` is the description of the error being handled ("" if none).
std::string GraphicsErrorText(int32_t code, const std::string& description);

// An error exit: closes the display by its current mode, shows a message box
// (title, text), says why on stderr and ends the process with status 1.
[[noreturn]] void ErrorExit(const std::string& title, const std::string& text);
