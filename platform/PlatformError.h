// The error model of the platform layer.
//
// A failing platform operation throws PlatformError: a signed 32-bit code in
// the DirectDraw style and a description. The places the game gives an error
// exit catch it; anything else reaches main, which reports it and exits
// non-zero.
//
// Ending the program is also an exception, so that every loop unwinds cleanly
// and tests can run whole scenes without the process going away:
// - WindowClosed: a close request was seen by a message pump; main runs
//   Form_Unload (the stop order) and exits 0.
// - ProcessEnd: the program has finished its stop order (normally or through
//   an error exit) and ends with the given status.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

struct PlatformError : std::runtime_error {
    PlatformError(int32_t code, const std::string& description)
        : std::runtime_error(description), code(code), description(description) {}
    int32_t code;
    std::string description;
};

struct WindowClosed {};

struct ProcessEnd {
    int status;
};

// Ends the process after its stop order has run: throws ProcessEnd.
[[noreturn]] inline void EndProcess(int status) {
    throw ProcessEnd{status};
}

// DirectDraw-style result codes (0x88760000 + n, as signed 32-bit values).
constexpr int32_t MakeDDResult(int n) {
    return static_cast<int32_t>(0x88760000u + unsigned(n));
}
constexpr int32_t DD_OK = 0;
constexpr int32_t DDERR_INVALIDRECT = MakeDDResult(150);
constexpr int32_t DDERR_OUTOFVIDEOMEMORY = MakeDDResult(380);
constexpr int32_t DDERR_SURFACELOST = MakeDDResult(450);
constexpr int32_t DDERR_WASSTILLDRAWING = MakeDDResult(540);
constexpr int32_t DDERR_NORASTEROPHW = MakeDDResult(280);
constexpr int32_t DDERR_INVALIDPARAMS = static_cast<int32_t>(0x80070057u); // E_INVALIDARG
constexpr int32_t DDERR_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);   // E_OUTOFMEMORY
constexpr int32_t DDERR_GENERIC = static_cast<int32_t>(0x80004005u);       // E_FAIL
