// A load on a running zorvane-hall from CLIENTS clients at once, each on a
// connection of its own, and how long each answer took:
//   bench_hall_load PORT CLIENTS upload FILE...   each file uploaded once
//   bench_hall_load PORT CLIENTS get PATH COUNT   PATH asked COUNT times
// Prints the answers by status, the answers a second and the 50th and 99th
// percentiles of the answer time; exit status 1 when an answer was not one
// of 200, 201.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: bench_hall_load PORT CLIENTS upload FILE... | "
                             "bench_hall_load PORT CLIENTS get PATH COUNT\n");
        return 2;
    }
    const int port = std::atoi(argv[1]), clients = std::atoi(argv[2]);
    const std::string mode = argv[3];
    std::vector<std::string> bodies;
    std::string path = "/api/v1/games";
    size_t count = 0;
    if (mode == "upload") {
        for (int i = 4; i < argc; ++i) {
            std::ifstream in(argv[i], std::ios::binary);
            bodies.emplace_back(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
        }
        count = bodies.size();
    } else {
        path = argv[4];
        count = argc > 5 ? size_t(std::atol(argv[5])) : 1000;
    }
    using Clock = std::chrono::steady_clock;
    std::mutex lock;
    std::vector<double> seconds;
    std::map<int, int> statuses;
    std::atomic<size_t> next = 0;
    const auto began = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(120, 0);
            client.set_keep_alive(true);
            for (size_t i; (i = next++) < count;) {
                const auto t = Clock::now();
                const auto r = mode == "upload" ? client.Post("/api/v1/games", bodies[i],
                                                              "application/octet-stream")
                                                : client.Get(path.c_str());
                const double s = std::chrono::duration<double>(Clock::now() - t).count();
                std::lock_guard<std::mutex> hold(lock);
                seconds.push_back(s);
                ++statuses[r ? r->status : 0];
            }
        });
    for (auto& t : threads)
        t.join();
    const double wall = std::chrono::duration<double>(Clock::now() - began).count();
    std::sort(seconds.begin(), seconds.end());
    auto percentile = [&](double p) {
        return seconds.empty()
                   ? 0.0
                   : seconds[std::min(seconds.size() - 1, size_t(p * double(seconds.size())))];
    };
    bool fine = true;
    std::printf("%zu answers in %.3f s: %.1f a second;", seconds.size(), wall,
                double(seconds.size()) / wall);
    for (const auto& [status, n] : statuses) {
        std::printf(" %d x %d", n, status);
        fine = fine && (status == 200 || status == 201);
    }
    std::printf("; p50 %.1f ms, p99 %.1f ms\n", 1000 * percentile(0.50), 1000 * percentile(0.99));
    return fine ? 0 : 1;
}
