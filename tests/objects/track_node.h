// A node that writes each hook call and its own deletion into a shared journal.
#pragma once

#include "base/ksc_node.h"

#include <string>
#include <vector>

namespace kstest {

// Each overridden hook appends "hook:name" to a journal owned by the caller, so nodes given the
// same vector leave one ordered record that journal_has searches for exact entries. The journal
// must outlive the node, since the destructor writes to it too.
class TrackNode : public ksc::Node {
public:
    TrackNode(const char* name, std::vector<std::string>* journal) : _journal(journal) { set_name(name); }
    // The base part is still alive here, so get_name() works.
    ~TrackNode() override { note("delete"); }

    int _init(ksc::Renderer*) override { return note("init"); }
    int _cleanup(ksc::Renderer*) override { return note("cleanup"); }
    int _update(float) override { return note("update"); }
    int _build() override { return note("build"); }
    int _render(ksc::Renderer*) override { return note("render"); }

private:
    int note(const char* what) {
        if (_journal) _journal->push_back(std::string(what) + ":" + get_name());
        return 1;
    }
    std::vector<std::string>* _journal;
};

inline bool journal_has(const std::vector<std::string>& journal, const std::string& entry) {
    for (const std::string& e : journal)
        if (e == entry) return true;
    return false;
}

} // namespace kstest
