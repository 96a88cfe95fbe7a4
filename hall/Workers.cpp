/*
 * Plays replays in separate processes, so that a play that crashes or hangs costs one child and
 * not the server. StartWorkers forks the workers, waits until each has loaded the engine, then
 * starts a thread per worker running Hand. PlayOnWorker queues a job and blocks while Hand sends
 * it over the worker's socket; the worker plays it in a forked child, whose verdict returns as
 * JSON through a pipe and then the socket. The queue, the jobs' results and the count of live
 * workers are shared under one lock. With a count of zero, plays run in the calling process
 * instead.
 */
#include "hall/Workers.h"

#include "hall/Metrics.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace hall {

namespace {

using Clock = std::chrono::steady_clock;

// ---- frames on the worker's socket: a 32-bit little-endian length, then the bytes ----
// (send, not write: a socket whose other end is gone fails the call instead
// of signalling the process)
bool SendAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t size) {
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the other end has closed, so a frame cut short is a failure too.
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool SendFrame(int fd, const uint8_t* data, size_t size) {
    // A frame of 300 bytes starts with 44, 1, 0, 0, since 300 is 1 * 256 + 44.
    const uint8_t length[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16),
                               uint8_t(size >> 24)};
    return SendAll(fd, length, 4) && SendAll(fd, data, size);
}

bool SendFrame(int fd, const std::string& text) {
    return SendFrame(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The longest frame either side sends: a replay of the largest upload, with room.
constexpr uint32_t MaxFrameBytes = 256u << 20;

bool ReceiveFrame(int fd, std::vector<uint8_t>& out) {
    uint8_t length[4];
    if (!ReadAll(fd, length, 4)) return false;
    const uint32_t size = uint32_t(length[0]) | uint32_t(length[1]) << 8 |
                          uint32_t(length[2]) << 16 | uint32_t(length[3]) << 24;
    // Checked before the resize, so a garbled length cannot ask for up to 4 GiB. The rest of the
    // frame stays unread, so the socket is of no use after a false.
    if (size > MaxFrameBytes) return false;
    out.resize(size);
    return ReadAll(fd, out.data(), size);
}

// ---- verdicts between the processes ----
std::string ToText(const Verdict& v) {
    // The replace handler turns invalid UTF-8 in a name or message into a substitute character,
    // where the default would throw.
    return nlohmann::json{{"verified", v.verified},   {"error", v.error},
                          {"score", v.score},         {"stage", v.stage},
                          {"frames", v.frames},       {"ending", int(v.ending)},
                          {"typedName", v.typedName}, {"gameVersion", v.gameVersion}}
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool FromText(const std::vector<uint8_t>& text, Verdict& v) {
    const auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return false;
    // A missing key or a value of the wrong type throws and ends as false, and v may then be
    // partly filled.
    try {
        v.verified = j.at("verified").get<bool>();
        v.error = j.at("error").get<std::string>();
        v.score = j.at("score").get<int32_t>();
        v.stage = j.at("stage").get<int32_t>();
        v.frames = j.at("frames").get<uint32_t>();
        v.ending = replay::Ending(j.at("ending").get<int>());
        v.typedName = j.at("typedName").get<std::string>();
        v.gameVersion = j.at("gameVersion").get<std::string>();
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    return true;
}

Verdict Failed(const std::string& sentence) {
    Verdict v;
    v.error = sentence;
    return v;
}

} // namespace

// One replay, played in a child forked from this worker's pristine image;
// the child may take `seconds` of CPU time, and twice that and a little more
// of the wall clock, before it is stopped.
Verdict PlayInChild(const std::vector<uint8_t>& bytes, int seconds, int closeInChild) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return Failed("The replay could not be played: the hall is out of resources.");
    const pid_t worker = ::getpid();
    // What this process has not yet written would be written twice otherwise.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return Failed("The replay could not be played: the hall is out of resources.");
    }
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the worker died between the fork and the prctl, no death signal would come; a changed
        // parent shows that, and the child leaves.
        if (::getppid() != worker) ::_exit(1);
        ::close(pipeFds[0]);
        // Without this the child would hold the worker's socket open, and the server would not see
        // it close when the worker dies.
        if (closeInChild >= 0) ::close(closeInChild);
        // The soft limit raises SIGXCPU, which the parent reports as out of time; the hard limit,
        // a second later, kills a child that outlives it.
        const rlimit cpu{rlim_t(seconds), rlim_t(seconds) + 1};
        ::setrlimit(RLIMIT_CPU, &cpu);
        const rlimit core{0, 0};
        ::setrlimit(RLIMIT_CORE, &core);
        const std::string text = ToText(PlayHere(bytes));
        bool sent = true;
        for (size_t at = 0; sent && at < text.size();) {
            const ssize_t n = ::write(pipeFds[1], text.data() + at, text.size() - at);
            sent = n > 0 || (n < 0 && errno == EINTR);
            if (n > 0) at += size_t(n);
        }
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::vector<uint8_t> text;
    // For 10 seconds of CPU the wall clock allows 25. This catches a child that waits without
    // using CPU, which the limit above would not stop.
    const auto deadline = Clock::now() + std::chrono::seconds(2 * seconds + 5);
    bool late = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            late = true;
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        // Capped at a minute so that the value fits an int; the loop then works out the time left
        // again.
        const int ready = ::poll(&p, 1, int(std::min<long long>(left, 60000)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        uint8_t chunk[4096];
        const ssize_t n = ::read(pipeFds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // The usual way out: the parent has closed its own write end, so the pipe ends when the
        // child exits.
        if (n <= 0) break;
        text.insert(text.end(), chunk, chunk + n);
    }
    ::close(pipeFds[0]);
    if (late) ::kill(child, SIGKILL);
    int status = 0;
    // Waited for in every case, so no zombie stays behind and the status below is that of this
    // child.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    Verdict verdict;
    // Text alone is not enough: a child that was stopped or failed while writing may have sent
    // only part of its verdict.
    if (!late && WIFEXITED(status) && WEXITSTATUS(status) == 0 && FromText(text, verdict))
        return verdict;
    if (late || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU))
        return Failed("The replay could not be played to its end in the time it may take.");
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "zorvane-hall: a replay's play ended on signal %d (%s)\n",
                     WTERMSIG(status), strsignal(WTERMSIG(status)));
        return Failed("The replay could not be played to its end: its play broke off.");
    }
    return Failed("The replay could not be played to its end.");
}

namespace {

// ---- inside a worker process ----
[[noreturn]] void WorkerMain(int sock, const std::string& dataPath) {
    std::string why;
    if (!LoadEngine(dataPath, why)) {
        SendFrame(sock, nlohmann::json{{"ready", false}, {"error", why}}.dump(
                            -1, ' ', false, nlohmann::json::error_handler_t::replace));
        ::_exit(1);
    }
    // StartWorkers waits for this first frame before it hands out work, and reads the checksum
    // back from its decimal text.
    SendFrame(sock,
              nlohmann::json{{"ready", true}, {"checksum", std::to_string(EngineAssetsChecksum())}}
                  .dump());
    std::vector<uint8_t> job;
    // Ends when the server shuts its end of the socket, which is how StopWorkers dismisses a
    // worker.
    while (ReceiveFrame(sock, job)) {
        if (job.size() < 4) break;
        const int seconds = int(uint32_t(job[0]) | uint32_t(job[1]) << 8 | uint32_t(job[2]) << 16 |
                                uint32_t(job[3]) << 24);
        const std::vector<uint8_t> bytes(job.begin() + 4, job.end());
        // A play that broke off still gives a verdict, with its error, so the worker stays ready
        // for the next replay.
        if (!SendFrame(sock, ToText(PlayInChild(bytes, seconds, sock)))) break;
    }
    ::_exit(0);
}

// ---- the server's side ----
struct Job {
    std::vector<uint8_t> message; // the seconds, then the replay
    Verdict verdict;
    bool done = false;
    // Set together with done when no worker is left; the verdict then holds nothing.
    bool lost = false;
    // One for each job, so a finished play wakes its own caller and not everyone waiting.
    std::condition_variable doneChanged;
};

struct Worker {
    pid_t pid = -1;
    int sock = -1;
    bool alive = true;
    std::thread hands;
};

std::mutex lock;
std::condition_variable queueChanged;
std::deque<std::shared_ptr<Job>> queue;
// Limits the replays waiting in the queue; those already handed to a worker are not counted.
size_t capacity = 0;
bool stopping = false;
std::vector<std::unique_ptr<Worker>> workers;
int alive = 0;
int started = 0;
uint64_t checksum = 0;
double averageSeconds = 0.05;
// With no worker processes: the plays happen here, one at a time.
bool inProcess = false;
std::mutex inProcessPlay;

void Finish(Job& job, const Verdict& verdict) {
    std::lock_guard<std::mutex> hold(lock);
    job.verdict = verdict;
    job.done = true;
    job.doneChanged.notify_all();
}

// One thread per worker hands it the queued replays, one at a time.
void Hand(Worker& w) {
    for (;;) {
        // Shared with the caller in PlayOnWorker, who may return as soon as done is set, while
        // this thread still uses the job.
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> hold(lock);
            queueChanged.wait(hold, [] { return stopping || !queue.empty(); });
            // An empty queue here means stopping. Jobs still queued at that point are taken first,
            // so their callers get an answer.
            if (queue.empty()) return;
            job = queue.front();
            queue.pop_front();
        }
        const auto began = Clock::now();
        Verdict verdict;
        std::vector<uint8_t> answer;
        // Blocks until the worker answers. A failed send, a closed socket or an unreadable answer
        // all count as the worker being gone.
        const bool played = SendFrame(w.sock, job->message.data(), job->message.size()) &&
                            ReceiveFrame(w.sock, answer) && FromText(answer, verdict);
        if (played) {
            const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
            CountVerification(seconds, verdict.verified);
            {
                std::lock_guard<std::mutex> hold(lock);
                // A moving average that gives the newest play a tenth of the weight: from 0.05, a
                // play of 1.05 seconds makes it 0.15.
                averageSeconds = averageSeconds * 0.9 + seconds * 0.1;
            }
            Finish(*job, verdict);
            continue;
        }
        // The worker is gone: its replay goes back for another to play, or,
        // with nobody left, it and everything waiting is lost.
        std::fprintf(stderr, "zorvane-hall: verification worker %d has stopped\n", int(w.pid));
        std::lock_guard<std::mutex> hold(lock);
        w.alive = false;
        --alive;
        // Put at the front so that it keeps its turn, without regard to capacity, which
        // PlayOnWorker checks for new jobs.
        queue.push_front(job);
        if (alive > 0) {
            queueChanged.notify_one();
        } else {
            // The job just put back is among these. From here on PlayOnWorker answers Lost at
            // once, as alive is 0.
            for (auto& waiting : queue) {
                waiting->lost = waiting->done = true;
                waiting->doneChanged.notify_all();
            }
            queue.clear();
        }
        return;
    }
}

} // namespace

bool StartWorkers(int count, const std::string& dataPath, size_t queueLength, std::string& why) {
    capacity = queueLength;
    stopping = false;
    if (count == 0) {
        inProcess = true;
        if (!LoadEngine(dataPath, why)) return false;
        checksum = EngineAssetsChecksum();
        alive = started = 1;
        return true;
    }
    // Every worker is forked before any thread is started here.
    for (int i = 0; i < count; ++i) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            why = std::string("cannot make a worker's socket: ") + std::strerror(errno);
            return false;
        }
        const pid_t server = ::getpid();
        std::fflush(nullptr);
        // A fork copies just the calling thread, so a mutex held by another thread at that moment
        // would stay locked in the child for good.
        const pid_t pid = ::fork();
        if (pid < 0) {
            why = std::string("cannot start a worker: ") + std::strerror(errno);
            return false;
        }
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != server) ::_exit(1);
            ::close(pair[0]);
            // The child inherits the server's ends of the earlier workers' sockets. Left open
            // here, they would keep those workers from seeing the server close them.
            for (auto& w : workers)
                ::close(w->sock);
            WorkerMain(pair[1], dataPath);
        }
        ::close(pair[1]);
        auto w = std::make_unique<Worker>();
        w->pid = pid;
        w->sock = pair[0];
        workers.push_back(std::move(w));
    }
    // Read only after all the forks, so the workers load their engines side by side.
    for (auto& w : workers) {
        std::vector<uint8_t> text;
        // A worker that died before its first frame gives a null value, which is no object and so
        // gets the second message below.
        const auto j = ReceiveFrame(w->sock, text)
                           ? nlohmann::json::parse(text.begin(), text.end(), nullptr, false)
                           : nlohmann::json();
        if (!j.is_object() || !j.value("ready", false)) {
            why = j.is_object() ? j.value("error", "the engine cannot be loaded")
                                : "a worker stopped as it started";
            StopWorkers();
            return false;
        }
        checksum = std::stoull(j.value("checksum", "0"));
    }
    // Set before the threads start, because Hand lowers alive when its worker stops.
    alive = started = count;
    for (auto& w : workers)
        w->hands = std::thread(Hand, std::ref(*w));
    return true;
}

void StopWorkers() {
    {
        std::lock_guard<std::mutex> hold(lock);
        // Set under the lock, so a thread that has just found nothing to do cannot miss the
        // notification before it sleeps.
        stopping = true;
    }
    queueChanged.notify_all();
    for (auto& w : workers) {
        // Joined before the socket is shut, so a play under way can still be answered. After a
        // failed start there is no thread to join.
        if (w->hands.joinable()) w->hands.join();
        ::shutdown(w->sock, SHUT_RDWR);
        ::close(w->sock);
        int status;
        while (::waitpid(w->pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    workers.clear();
    alive = 0;
}

uint64_t WorkersAssetsChecksum() {
    return checksum;
}

Queued PlayOnWorker(const std::vector<uint8_t>& bytes, int seconds, Verdict& verdict) {
    if (inProcess) {
        std::lock_guard<std::mutex> one(inProcessPlay);
        const auto began = Clock::now();
        verdict = PlayHere(bytes);
        CountVerification(std::chrono::duration<double>(Clock::now() - began).count(),
                          verdict.verified);
        return Queued::Played;
    }
    auto job = std::make_shared<Job>();
    job->message.reserve(bytes.size() + 4);
    // The seconds go first, lowest byte first, as WorkerMain reads them back.
    for (int i = 0; i < 4; ++i)
        job->message.push_back(uint8_t(uint32_t(seconds) >> (8 * i)));
    job->message.insert(job->message.end(), bytes.begin(), bytes.end());
    std::unique_lock<std::mutex> hold(lock);
    // These checks and the push share one hold of the lock, so callers arriving together cannot
    // overfill the queue.
    if (alive == 0 || stopping) return Queued::Lost;
    if (queue.size() >= capacity) return Queued::Full;
    queue.push_back(job);
    queueChanged.notify_one();
    // The wait releases the lock, which Hand needs to take the job and Finish needs to mark it
    // done.
    job->doneChanged.wait(hold, [&] { return job->done; });
    if (job->lost) return Queued::Lost;
    verdict = job->verdict;
    return Queued::Played;
}

size_t ReplaysWaiting() {
    std::lock_guard<std::mutex> hold(lock);
    return queue.size();
}

int WorkersAlive() {
    std::lock_guard<std::mutex> hold(lock);
    return alive;
}

int WorkersStarted() {
    return started;
}

int SecondsUntilRoom() {
    std::lock_guard<std::mutex> hold(lock);
    // With 9 waiting, 0.5 seconds a play and 2 workers this gives 2.25, rounded up to 3 below. An
    // empty queue still answers 1.
    const double seconds = averageSeconds * double(queue.size()) / double(alive > 0 ? alive : 1);
    return std::max(1, int(seconds + 0.999));
}

} // namespace hall
