// The headless host's record of a run: one trace line per presented frame
// (to a file, to memory for the tests), and the screenshots asked for.
#include "platform/host/headless/trace.h"
#include "platform/host/headless/state.h"
#include "platform/host/host.h"

#include "platform/EscapedText.h"
#include "platform/autopilot/autopilot.h"
#include "platform/replay/replay_run.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace headless::state {

namespace {

struct Screenshot {
    int32_t frame;
    std::string path;
};

std::FILE* traceFile = nullptr;
std::string traceFileName;
bool keepTrace = false;
std::vector<std::string> traceLines;
std::vector<Screenshot> screenshots;

void CloseTrace() {
    if (traceFile) std::fclose(traceFile);
    traceFile = nullptr;
}

// The trace goes out in large blocks rather than a flush per frame; what is
// still held is written when the run reaches its --until frame and when the
// process ends. False when the file cannot take it, after saying so.
bool FlushTrace() {
    if (!traceFile || std::fflush(traceFile) == 0) return true;
    std::fprintf(stderr, "zorvane-headless: cannot write the trace '%s': %s\n",
                 EscapedText(traceFileName).c_str(), std::strerror(errno));
    CloseTrace();
    return false;
}

// However the run ends, a trace that lost its last lines must not pass for
// a shorter run.
void FlushTraceAtExit() {
    if (!FlushTrace()) _exit(1);
}

void Append(std::string& out, uint64_t value) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

} // namespace

std::string traceScene = "-";
std::string traceFields;

void OpenTrace(const std::string& path) {
    CloseTrace();
    traceFile = std::fopen(path.c_str(), "w");
    if (!traceFile)
        throw std::invalid_argument("--trace: cannot write '" + EscapedText(path) +
                                    "': " + std::strerror(errno));
    std::setvbuf(traceFile, nullptr, _IOFBF, 1 << 16);
    traceFileName = path;
    static bool flushAtExit = false;
    if (!flushAtExit) std::atexit(FlushTraceAtExit);
    flushAtExit = true;
}

void AddScreenshot(int32_t frame, const std::string& path) {
    screenshots.push_back({frame, path});
}

void TraceFrame(const uint16_t* pixels, int width, int height, int pitch) {
    if (traceFile || keepTrace) {
        // One buffer, kept from frame to frame: the line is made for every frame.
        static std::string line;
        line.assign("frame=");
        Append(line, uint64_t(frameCount));
        line.append(" t=");
        Append(line, replay::active && replay::PlayingBack() ? replay::LastClock()
                                                             : host::Milliseconds());
        line.append(" scene=").append(traceScene).append(traceFields);
        if (keepTrace) traceLines.push_back(line);
        if (traceFile) {
            line.push_back('\n');
            // A trace that lost lines would pass for a shorter run.
            const bool written = std::fwrite(line.data(), 1, line.size(), traceFile) == line.size();
            if (!written || (untilFrame > 0 && frameCount == untilFrame)) {
                if (!written)
                    std::fprintf(stderr, "zorvane-headless: cannot write the trace '%s': %s\n",
                                 EscapedText(traceFileName).c_str(), std::strerror(errno));
                if (!written || !FlushTrace()) {
                    CloseTrace();
                    EndRun(1);
                }
            }
        }
    }
    for (const Screenshot& s : screenshots)
        if (s.frame == frameCount && !headless::WriteBmp(s.path, pixels, width, height, pitch)) {
            std::fprintf(stderr, "zorvane-headless: cannot write the screenshot '%s': %s\n",
                         EscapedText(s.path).c_str(), std::strerror(errno));
            EndRun(1);
        }
}

void ResetTrace() {
    CloseTrace();
    traceFileName.clear();
    keepTrace = false;
    traceLines.clear();
    traceScene = "-";
    traceFields.clear();
    screenshots.clear();
}

} // namespace headless::state

using namespace headless::state;

// ===========================================================================
namespace host {

bool Tracing() {
    return traceFile != nullptr || keepTrace || autopilot::Enabled();
}

void SetTrace(const char* scene, const std::string& fields) {
    NameTrace(scene, fields, traceScene, traceFields);
}

} // namespace host

// ===========================================================================
namespace headless {

void KeepTrace(bool on) {
    keepTrace = on;
    if (on) traceLines.clear();
}

const std::vector<std::string>& TraceLines() {
    return traceLines;
}

bool WriteBmp(const std::string& path, const uint16_t* pixels, int width, int height, int pitch) {
    const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * uint32_t(height);
    std::vector<uint8_t> out;
    out.reserve(54 + imageBytes);
    out.push_back('B');
    out.push_back('M');
    PutLe(out, 54 + imageBytes, 4);
    PutLe(out, 0, 4);
    PutLe(out, 54, 4);
    PutLe(out, 40, 4);
    PutLe(out, uint32_t(width), 4);
    PutLe(out, uint32_t(height), 4); // positive: rows stored bottom-up
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    PutLe(out, 0, 4);
    PutLe(out, imageBytes, 4);
    PutLe(out, 2835, 4);
    PutLe(out, 2835, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    for (int y = height - 1; y >= 0; --y) {
        const uint16_t* row = pixels + size_t(y) * size_t(pitch);
        for (int x = 0; x < width; ++x) {
            uint16_t p = row[x];
            uint8_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
            out.push_back(uint8_t((b << 3) | (b >> 2)));
            out.push_back(uint8_t((g << 2) | (g >> 4)));
            out.push_back(uint8_t((r << 3) | (r >> 2)));
        }
        for (uint32_t pad = uint32_t(width) * 3; pad < rowBytes; ++pad)
            out.push_back(0);
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace headless
