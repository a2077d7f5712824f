// Collects the lines the default log hands to its callback while the object lives.
#pragma once

#include "ksc_log.h"

#include <string>
#include <vector>

namespace kstest {

// Restarts the process-wide default log with a callback into this object and stops it again when
// the object goes, so what the log emits in between collects in one vector. The callback carries
// the object's raw address, which is why copying is ruled out.
class LogCapture {
public:
    explicit LogCapture(int threshold = 4) {
        ksc::LogMgr::get()->stop();
        ksc::LogMgr::get()->start(nullptr, true);
        ksc::Log* log = ksc::LogMgr::get()->get_default_log();
        log->send_to_terminal(false);
        log->set_trace_level_threshold(threshold);
        log->set_trace_callback(&LogCapture::record, this);
    }
    ~LogCapture() { ksc::LogMgr::get()->stop(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    void clear() { lines_.clear(); }
    bool contains(const std::string& text) const {
        for (const std::string& line : lines_)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

private:
    static void record(const char* text, void* user) {
        // user is the `this` handed over with the callback; a static function has no other way to
        // the object.
        static_cast<LogCapture*>(user)->lines_.push_back(text);
    }
    std::vector<std::string> lines_;
};

} // namespace kstest
