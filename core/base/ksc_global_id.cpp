#include "base/ksc_global_id.h"

namespace ksc {

GlobalId* GlobalId::instance_ptr = nullptr;

GlobalId* GlobalId::get() {
    // Function-local static: created exactly once even when the first calls race.
    static GlobalId* instance = instance_ptr = new GlobalId();
    return instance;
}

int GlobalId::id() {
    _lock.acquire();
    int v = ++_id_counter;
    _lock.release();
    return v;
}

int GlobalId::id_fast() {
    return ++_id_counter;
}

int GlobalId::id2() {
    return ++_second_counter;
}

int GlobalId::get_resource_index() {
    _lock.acquire();
    int v = ++_resource_index;
    _lock.release();
    return v;
}

int GenId() {
    return GlobalId::get()->id();
}

} // namespace ksc
