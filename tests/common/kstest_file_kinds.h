// Files that are not what a reader expects: a FIFO with no writer, a folder, /dev/zero, a huge sparse
// file and a sparse file one byte over a reader's cap; and a call that must answer within a second.
// A reader that blocks on the FIFO is woken by opening it for writing, so a failing test ends.
#pragma once

#include "kstest.h"
#include "kstest_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kstest {

struct SpecialFile {
    std::string label;
    std::string path;
    std::string message; // what the refusal says right after the path
    bool regular;
};

class SpecialFiles {
public:
    explicit SpecialFiles(const TempDir& dir) : _dir(dir) {
        const std::string fifo = dir.file("no-writer.fifo"), folder = dir.file("folder.xml");
        EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
        _kinds = {{"a FIFO", fifo, "is a FIFO", false},
                  {"a folder", folder, "is a folder", false},
                  {"/dev/zero", "/dev/zero", "is a device", false}};
        _kinds.push_back(sparse("huge.bin", 1ull << 36));
    }

    // The kinds every reader refuses; with a cap, also a file one byte over it.
    std::vector<SpecialFile> for_cap(unsigned long long cap) {
        std::vector<SpecialFile> out(_kinds.begin(), _kinds.begin() + 3);
        if (!cap) return out;
        out.push_back(_kinds[3]);
        out.push_back(sparse("over-" + std::to_string(cap) + ".bin", cap + 1));
        return out;
    }

    const std::string& fifo() const { return _kinds[0].path; }

private:
    SpecialFile sparse(const std::string& name, unsigned long long size) {
        const std::string path = _dir.file(name);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        close(fd);
        return {std::to_string(size) + " sparse bytes", path, "holds " + std::to_string(size) + " bytes",
                true};
    }

    const TempDir& _dir;
    std::vector<SpecialFile> _kinds;
};

struct TimedCall {
    bool finished = false;
    bool result = false;
};

// Runs `call` on a thread of its own. It counts as finished when it ends by itself within a minute,
// having used at most a second of its thread's processor time: other work on the machine can delay a
// call that refuses a file at once, but neither ends one blocked on the FIFO nor makes one that reads
// for seconds use a second of the processor. A call not ended within the minute gets a writer on the
// FIFO that leaves at once, so a reader blocked on it sees the end of the file; one still running
// after that is left behind.
template <typename Call> TimedCall call_within_a_second(const std::string& fifo, Call call) {
    struct State {
        std::mutex lock;
        std::condition_variable done;
        bool ended = false;
        TimedCall out;
    };
    auto state = std::make_shared<State>();
    std::thread worker([state, call]() mutable {
        timespec start{}, end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        const bool result = call();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        const double cpu = static_cast<double>(end.tv_sec - start.tv_sec) +
                           1e-9 * static_cast<double>(end.tv_nsec - start.tv_nsec);
        std::lock_guard<std::mutex> held(state->lock);
        state->ended = true;
        state->out.finished = cpu <= 1.0;
        state->out.result = result;
        state->done.notify_all();
    });
    std::unique_lock<std::mutex> held(state->lock);
    if (state->done.wait_for(held, std::chrono::minutes(1), [&] { return state->ended; })) {
        TimedCall out = state->out;
        held.unlock();
        worker.join();
        return out;
    }
    held.unlock();
    for (int i = 0; i < 50; ++i) {
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
        held.lock();
        const bool ended =
            state->done.wait_for(held, std::chrono::milliseconds(100), [&] { return state->ended; });
        held.unlock();
        if (ended) break;
    }
    held.lock();
    const bool ended = state->ended;
    held.unlock();
    if (ended)
        worker.join();
    else
        worker.detach();
    return TimedCall{}; // not ended by itself within the minute
}

// A reader of outside files under test: true when it took the file.
struct FileReader {
    const char* name;
    unsigned long long cap; // largest file taken whole; 0: any size (only its content is checked)
    std::function<bool(const char*)> read;
};

// Every reader given every special file within its cap: each answers by itself within a second of
// the processor, takes nothing and names the file with what the refusal says about it.
inline void expect_every_reader_refuses(const std::vector<FileReader>& readers, const TempDir& dir) {
    SpecialFiles files(dir);
    for (const FileReader& reader : readers) {
        for (const SpecialFile& file : files.for_cap(reader.cap)) {
            LogCapture log;
            const TimedCall call =
                call_within_a_second(files.fifo(), [&] { return reader.read(file.path.c_str()); });
            ASSERT_TRUE(call.finished) << reader.name << " hangs on " << file.label;
            EXPECT_FALSE(call.result) << reader.name << " took " << file.label;
            EXPECT_TRUE(log.contains(file.path + " " + file.message)) << reader.name << " on " << file.label;
        }
    }
}

} // namespace kstest
