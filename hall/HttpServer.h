// The HTTP side: the server library reads the requests on threads of its
// own, with timeouts and a limit on their size, and hands each to Answer.
#pragma once

#include <string>

namespace hall {

struct Listening {
    std::string host = "127.0.0.1";
    int port = 8090; // 0: any free port (the one taken is said on stderr)
    int threads = 16;
    int timeoutSeconds = 10; // for each read and write of a request
};

// Splits "ADDR:PORT" ("[::1]:8090" for IPv6); false for anything else.
bool ParseListen(const std::string& text, Listening& at);

// Serves until SIGINT, SIGTERM or SIGHUP (blocked by the caller before any
// thread started, see BlockStopSignals); 0, or 1 when the address cannot be
// taken. `ready` is said on stderr once it listens, after the address.
int Serve(const Listening& at, const std::string& ready);

// The signals that stop the server, blocked in the calling thread and so in
// every thread it starts; a forked worker lets them through again.
void BlockStopSignals();
void UnblockStopSignals();

} // namespace hall
