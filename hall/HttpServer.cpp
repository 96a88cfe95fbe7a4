#include "hall/HttpServer.h"

#include "hall/Api.h"
#include "hall/Metrics.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <thread>

namespace hall {

namespace {

Asked AskedOf(const httplib::Request& req) {
    Asked a;
    a.method = req.method;
    a.path = req.path;
    for (const auto& [key, value] : req.params)
        a.params.emplace_back(key, value);
    a.contentType = req.get_header_value("Content-Type");
    a.body = req.body;
    a.address = req.remote_addr;
    return a;
}

void Fill(httplib::Response& res, const Reply& r) {
    res.status = r.status;
    for (const auto& [name, value] : r.headers)
        res.set_header(name, value);
    res.set_content(r.body, r.type);
}

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

bool ParseListen(const std::string& text, Listening& at) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    std::string host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        return false; // an IPv6 address goes in brackets
    }
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
    const int number = std::stoi(port);
    if (number > 65535) return false;
    at.host = host;
    at.port = number;
    return true;
}

void BlockStopSignals() {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

void UnblockStopSignals() {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

int Serve(const Listening& at, const std::string& ready) {
    httplib::Server server;
    const int threads = at.threads;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    server.set_read_timeout(at.timeoutSeconds, 0);
    server.set_write_timeout(at.timeoutSeconds, 0);
    server.set_keep_alive_timeout(5);
    server.set_keep_alive_max_count(100);
    server.set_payload_max_length(hallOptions.maxUpload);
    // An answer goes out whole at once, not held back for the client's
    // acknowledgement of its first part.
    server.set_tcp_nodelay(true);
    server.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
    // The address again at once after a restart, but never shared with a
    // second server (the library's default would let one in beside it).
    int listening = -1;
    server.set_socket_options([&listening](int sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = sock;
    });
    // Everything but an upload is answered before any body is read; an
    // upload over its limit from one address is refused before its body.
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        if (WantsBody(req.method, req.path)) {
            Reply refused;
            if (AdmitUpload(req.remote_addr, refused))
                return httplib::Server::HandlerResponse::Unhandled;
            Fill(res, refused);
            res.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        Fill(res, Answer(AskedOf(req)));
        if (req.has_header("Content-Length") || req.has_header("Transfer-Encoding"))
            res.set_header("Connection", "close"); // a body not read cannot be followed
        return httplib::Server::HandlerResponse::Handled;
    });
    server.Post("/api/v1/games", [](const httplib::Request& req, httplib::Response& res) {
        Fill(res, Answer(AskedOf(req)));
    });
    // What the library refuses itself (a malformed request, one too large)
    // gets its reason too.
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        const char* why = res.status == 413   ? "The request is larger than this hall takes."
                          : res.status == 414 ? "The request's address is too long."
                          : res.status == 404 ? "There is nothing here."
                                              : "The request could not be read.";
        res.set_content(nlohmann::json{{"error", why}}.dump() + "\n", "application/json");
    });
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                std::fprintf(stderr, "zorvane-hall: %s\n", x.what());
            } catch (...) {
            }
            res.status = 500;
            res.set_content(nlohmann::json{{"error", "The hall failed to answer."}}.dump() + "\n",
                            "application/json");
        });
    // Counted as the answer is about to go out, not after: a client that has
    // its answer finds it in the figures it asks for next.
    server.set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        CountRequest(RouteOf(req.path), res.status);
    });

    int port = at.port;
    if (port == 0) {
        port = server.bind_to_any_port(at.host);
        if (port <= 0) port = -1;
    } else if (!server.bind_to_port(at.host, port)) {
        port = -1;
    }
    if (port < 0) {
        std::fprintf(stderr,
                     "zorvane-hall: cannot listen on %s:%d (in use, or not an address of "
                     "this machine)\n",
                     at.host.c_str(), at.port);
        return 1;
    }
    // The library listens with room for five connections waiting to be
    // taken; a burst beyond that (players sending at once while the machine
    // is busy) had its connections dropped, and reset once their requests
    // came. The system's own limit instead.
    if (listening >= 0) ::listen(listening, SOMAXCONN);
    const std::string shownHost =
        at.host.find(':') != std::string::npos ? "[" + at.host + "]" : at.host;
    std::fprintf(stderr, "zorvane-hall: listening on http://%s:%d/ %s\n", shownHost.c_str(), port,
                 ready.c_str());
    std::fflush(stderr);

    // One thread waits for the signal to stop; the others serve.
    std::atomic<bool> signalled = false;
    std::thread stopper([&] {
        const sigset_t set = StopSignals();
        int signal = 0;
        sigwait(&set, &signal);
        signalled = true;
        server.stop();
    });
    server.listen_after_bind();
    if (!signalled) {
        // Listening broke off by itself: the stopper is let go too.
        std::fprintf(stderr, "zorvane-hall: the server stopped listening\n");
        pthread_kill(stopper.native_handle(), SIGTERM);
    }
    stopper.join();
    return signalled ? 0 : 1;
}

} // namespace hall
