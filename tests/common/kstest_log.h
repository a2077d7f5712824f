// Captures what the log manager's default log writes while the object lives: the message texts
// handed to the log's callback (from any thread) and, in a file, the full lines with level tags.
#pragma once

#include "kstest.h"
#include "base/ksc_log.h"

#include <ctime>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace kstest {

// The line a log writes when the date changes, for today's local date.
inline std::string log_date_line() {
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char date[48];
    snprintf(date, sizeof(date), "Date: %04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
             local.tm_mday);
    return date;
}

class LogCapture {
public:
    explicit LogCapture(int threshold = 4) {
        ksc::LogMgr* mgr = ksc::LogMgr::get();
        mgr->stop();
        mgr->start(_path.c_str(), true);
        ksc::Log* log = mgr->get_default_log();
        log->send_to_terminal(false);
        log->set_trace_level_threshold(threshold);
        log->set_trace_callback(&LogCapture::record, this);
    }
    ~LogCapture() {
        ksc::LogMgr* mgr = ksc::LogMgr::get();
        if (ksc::Log* log = mgr->get_default_log()) log->set_trace_callback(nullptr, nullptr);
        mgr->stop();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Message texts so far, in order.
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> guard(_mutex);
        return _lines;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(_mutex);
        _lines.clear();
    }
    bool contains(const std::string& text) const { return count(text) > 0; }
    // The message texts so far, one a line: what a failed expectation shows.
    std::string text() const {
        std::lock_guard<std::mutex> guard(_mutex);
        std::string all;
        for (const std::string& l : _lines)
            all += l + "\n";
        return all;
    }
    // The message texts so far that contain `text`, in order.
    std::vector<std::string> lines_with(const std::string& text) const {
        std::lock_guard<std::mutex> guard(_mutex);
        std::vector<std::string> found;
        for (const std::string& l : _lines)
            if (l.find(text) != std::string::npos) found.push_back(l);
        return found;
    }
    // Messages that contain `text`.
    int count(const std::string& text) const {
        std::lock_guard<std::mutex> guard(_mutex);
        int n = 0;
        for (const std::string& l : _lines)
            if (l.find(text) != std::string::npos) ++n;
        return n;
    }

    // Messages of the log file, each prefixed by its level tag: "[error]\t...", "[debug]\t...".
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        const std::string text = read_file(_path);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            size_t tab = line.find('\t'); // after the date, time and counter
            out.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
            start = end + 1;
        }
        return out;
    }
    bool has(const std::string& tagged_message) const {
        for (const std::string& m : messages())
            if (m == tagged_message) return true;
        return false;
    }
    // Tagged messages of the file that contain `part` (a level tag such as "[error]", for instance).
    int count_containing(const std::string& part) const {
        int n = 0;
        for (const std::string& m : messages())
            if (m.find(part) != std::string::npos) ++n;
        return n;
    }

private:
    static void record(const char* text, void* user) {
        LogCapture* self = static_cast<LogCapture*>(user);
        std::lock_guard<std::mutex> guard(self->_mutex);
        self->_lines.push_back(text);
    }

    TempDir _dir;
    std::string _path = _dir.file("default.log");
    mutable std::mutex _mutex;
    std::vector<std::string> _lines;
};

} // namespace kstest
