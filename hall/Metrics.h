// What /metrics shows, in Prometheus' text format: the requests answered by
// route and status, the time each verification took, the replays waiting,
// the workers alive and the games stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hall {

void CountRequest(const std::string& route, int status);
void CountVerification(double seconds, bool verified);
std::string MetricsText(size_t replaysWaiting, int workersAlive, int64_t gamesStored);

} // namespace hall
