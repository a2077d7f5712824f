// The process-wide source of object ids. Ids are never reused.
#pragma once

#include "base/ksc_thread.h"

namespace ksc {

// Every sequence stops at the end of the int range instead of overflowing: from then on it answers
// 0, which callers take for a failure, and the log says once that the range is spent. An id is
// never negative, 0 or the id of an object made before.
class GlobalId {
public:
    static GlobalId* get();
    static GlobalId* instance_ptr;

    int id();                 // locked; the first id of the process is 2
    int id_fast();            // same sequence, no lock
    int id2();                // second sequence, no lock; first value 2
    int get_resource_index(); // locked; first value 1

    // Tests move the id counter near the end of its range and back; nothing else calls it.
    void set_last_id(int id);

private:
    GlobalId() = default;
    GlobalId(const GlobalId&) = delete;
    GlobalId& operator=(const GlobalId&) = delete;

    int _id_counter = 1;
    int _second_counter = 1;
    int _resource_index = 0;
    bool _spent_told[3] = {false, false, false};
    ThreadLock _lock;
};

// Forwards to GlobalId::get()->id().
int GenId();

} // namespace ksc
