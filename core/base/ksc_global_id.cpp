#include "base/ksc_global_id.h"

#include "base/ksc_log.h"

#include <climits>
#include <utility>

namespace ksc {

GlobalId* GlobalId::instance_ptr = nullptr;

GlobalId* GlobalId::get() {
    // Function-local static: created exactly once even when the first calls race.
    static GlobalId* instance = instance_ptr = new GlobalId();
    return instance;
}

namespace {

const char* const kSequenceNames[3] = {"object ids", "second ids", "resource indices"};

// The next value of a sequence, or 0 once it has handed out INT_MAX.
int next_value(int& counter) {
    if (counter == INT_MAX) return 0;
    return ++counter;
}

// Said once per sequence, outside the generator's lock.
void tell_spent(int sequence) {
    LogMgr::get()->tracef_error("*** The %s are spent (all %d were handed out): nothing that needs one "
                                "can be made any more.",
                                kSequenceNames[sequence], INT_MAX);
}

// The next value under the caller's guard; `first_zero` is set for the first 0 of the sequence.
int next_told(int& counter, bool& told, bool* first_zero) {
    const int v = next_value(counter);
    *first_zero = v == 0 && !std::exchange(told, true);
    return v;
}

} // namespace

int GlobalId::id() {
    bool first_zero = false;
    _lock.acquire();
    const int v = next_told(_id_counter, _spent_told[0], &first_zero);
    _lock.release();
    if (first_zero) tell_spent(0);
    return v;
}

int GlobalId::id_fast() {
    bool first_zero = false;
    const int v = next_told(_id_counter, _spent_told[0], &first_zero);
    if (first_zero) tell_spent(0);
    return v;
}

int GlobalId::id2() {
    bool first_zero = false;
    const int v = next_told(_second_counter, _spent_told[1], &first_zero);
    if (first_zero) tell_spent(1);
    return v;
}

int GlobalId::get_resource_index() {
    bool first_zero = false;
    _lock.acquire();
    const int v = next_told(_resource_index, _spent_told[2], &first_zero);
    _lock.release();
    if (first_zero) tell_spent(2);
    return v;
}

void GlobalId::set_last_id(int id) {
    _lock.acquire();
    _id_counter = id;
    _spent_told[0] = false;
    _lock.release();
}

int GenId() {
    return GlobalId::get()->id();
}

} // namespace ksc
