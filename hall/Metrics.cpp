#include "hall/Metrics.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

namespace hall {

namespace {

// The buckets of the verification times, in seconds.
constexpr double Bounds[] = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30, 60};
constexpr size_t BoundCount = sizeof Bounds / sizeof Bounds[0];

std::mutex lock;
std::map<std::pair<std::string, int>, uint64_t> requests;
uint64_t buckets[BoundCount] = {};
uint64_t verifications = 0, refused = 0;
double verificationSeconds = 0;

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

} // namespace

void CountRequest(const std::string& route, int status) {
    std::lock_guard<std::mutex> hold(lock);
    ++requests[{route, status}];
}

void CountVerification(double seconds, bool verified) {
    std::lock_guard<std::mutex> hold(lock);
    for (size_t i = 0; i < BoundCount; ++i)
        if (seconds <= Bounds[i]) ++buckets[i];
    ++verifications;
    if (!verified) ++refused;
    verificationSeconds += seconds;
}

std::string MetricsText(size_t replaysWaiting, int workersAlive, int64_t gamesStored) {
    std::lock_guard<std::mutex> hold(lock);
    std::string out;
    out += "# HELP zorvane_hall_requests_total HTTP requests answered, by route and status.\n"
           "# TYPE zorvane_hall_requests_total counter\n";
    for (const auto& [key, count] : requests)
        out += "zorvane_hall_requests_total{route=\"" + key.first + "\",status=\"" +
               std::to_string(key.second) + "\"} " + std::to_string(count) + "\n";
    out += "# HELP zorvane_hall_verification_seconds Wall time of each replay's verification.\n"
           "# TYPE zorvane_hall_verification_seconds histogram\n";
    for (size_t i = 0; i < BoundCount; ++i)
        out += "zorvane_hall_verification_seconds_bucket{le=\"" + Number(Bounds[i]) + "\"} " +
               std::to_string(buckets[i]) + "\n";
    out += "zorvane_hall_verification_seconds_bucket{le=\"+Inf\"} " +
           std::to_string(verifications) + "\n";
    out += "zorvane_hall_verification_seconds_sum " + Number(verificationSeconds) + "\n";
    out += "zorvane_hall_verification_seconds_count " + std::to_string(verifications) + "\n";
    out += "# HELP zorvane_hall_replays_refused_total Replays played that did not verify.\n"
           "# TYPE zorvane_hall_replays_refused_total counter\n"
           "zorvane_hall_replays_refused_total " +
           std::to_string(refused) + "\n";
    out += "# HELP zorvane_hall_queue_length Replays waiting for a worker.\n"
           "# TYPE zorvane_hall_queue_length gauge\n"
           "zorvane_hall_queue_length " +
           std::to_string(replaysWaiting) + "\n";
    out += "# HELP zorvane_hall_workers Verification workers alive.\n"
           "# TYPE zorvane_hall_workers gauge\n"
           "zorvane_hall_workers " +
           std::to_string(workersAlive) + "\n";
    out += "# HELP zorvane_hall_games_stored Games in the hall.\n"
           "# TYPE zorvane_hall_games_stored gauge\n";
    if (gamesStored >= 0) out += "zorvane_hall_games_stored " + std::to_string(gamesStored) + "\n";
    return out;
}

} // namespace hall
