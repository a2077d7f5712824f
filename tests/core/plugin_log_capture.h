// Captures what the log manager's default log writes during a plug-in test, with level tags.
#pragma once

#include "ksc_log.h"
#include "kstest.h"

#include <string>
#include <vector>

namespace kstest {

class PluginLogCapture {
public:
    PluginLogCapture() {
        ksc::LogMgr* mgr = ksc::LogMgr::get();
        mgr->stop();
        mgr->start(_path.c_str(), true);
        if (ksc::Log* log = mgr->get_default_log()) log->set_trace_level_threshold(4);
    }
    ~PluginLogCapture() { ksc::LogMgr::get()->stop(); }
    PluginLogCapture(const PluginLogCapture&) = delete;
    PluginLogCapture& operator=(const PluginLogCapture&) = delete;

    // Messages written so far, each prefixed by its level tag: "[error]\t...", "[debug]\t...".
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

    size_t count_containing(const std::string& part) const {
        size_t n = 0;
        for (const std::string& m : messages())
            if (m.find(part) != std::string::npos) ++n;
        return n;
    }

private:
    TempDir _dir;
    std::string _path = _dir.file("plugin.log");
};

} // namespace kstest
