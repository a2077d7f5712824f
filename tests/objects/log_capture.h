// Collects what the object model writes to the default log while a test runs: the message texts
// through the log's callback and the full lines, level tags included, in a file.
#pragma once

#include "kstest.h"
#include "ksc_log.h"

#include <string>
#include <vector>

namespace kstest {

class LogCapture {
public:
    LogCapture() {
        ksc::LogMgr* mgr = ksc::LogMgr::get();
        mgr->stop();
        mgr->start(_dir.file("objects.log").c_str(), true);
        ksc::Log* log = mgr->get_default_log();
        log->set_trace_level_threshold(4);
        log->set_trace_callback(&LogCapture::record, this);
    }
    ~LogCapture() {
        ksc::LogMgr* mgr = ksc::LogMgr::get();
        if (mgr->get_default_log()) mgr->get_default_log()->set_trace_callback(nullptr, nullptr);
        mgr->stop();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Messages that contain `text`.
    int count(const std::string& text) const {
        int n = 0;
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) ++n;
        return n;
    }

    // Lines of the log file that contain `text` (for instance a level tag such as "[error]").
    int count_in_file(const std::string& text) const {
        const std::string all = read_file(_dir.file("objects.log"));
        int n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
            ++n;
        return n;
    }

    std::vector<std::string> lines;

private:
    static void record(const char* text, void* user) {
        static_cast<LogCapture*>(user)->lines.push_back(text);
    }
    TempDir _dir;
};

} // namespace kstest
