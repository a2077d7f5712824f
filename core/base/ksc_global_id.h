// The process-wide source of object ids. Ids are never reused.
#pragma once

#include "base/ksc_thread.h"

namespace ksc {

class GlobalId {
public:
    static GlobalId* get();
    static GlobalId* instance_ptr;

    int id();                 // locked; the first id of the process is 2
    int id_fast();            // same sequence, no lock
    int id2();                // second sequence, no lock; first value 2
    int get_resource_index(); // locked; first value 1

private:
    GlobalId() = default;
    GlobalId(const GlobalId&) = delete;
    GlobalId& operator=(const GlobalId&) = delete;

    int _id_counter = 1;
    int _second_counter = 1;
    int _resource_index = 0;
    ThreadLock _lock;
};

// Forwards to GlobalId::get()->id().
int GenId();

} // namespace ksc
