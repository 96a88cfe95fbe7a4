// The browser build talks to a hall with the page's own fetch: here the
// game's client is off, and every call does nothing.
#include "platform/hall/HallClient.h"

namespace hall {

std::string CheckUrl(const std::string&) {
    return "this build sends nothing to a hall";
}
std::string HallName(const std::string&) {
    return "";
}
std::string OutboxFolder() {
    return "";
}
std::vector<std::string> OutboxGames() {
    return {};
}
void StartHall(const std::string&, const std::string&) {}
bool HallOn() {
    return false;
}
void SendGame(const std::vector<uint8_t>&) {}
Table WorldTable() {
    return {};
}
void FinishHall(uint32_t) {}

} // namespace hall
