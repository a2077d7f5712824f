/*
 * Forwards each call to the engine core, which holds the queues; nothing is stored here, so all
 * callers share the same signals, messages and texts. The core is looked up anew on every call,
 * and without one the result is 0. Producers post or push, and consumers poll, since no call here
 * waits for data.
 */
#include "api/utils/ksl_api_utils_queues.h"

#include "api/ksl_api_frame.h"
#include "ksl_engine_services.h"

int KSL_C_Utils_Core3DPostSignal(int signal) {
    ksl::CoreServices* core = ksl::api::core();
    // Zero is refused because the getter reports an empty queue as 0, and a stored 0 could not be
    // told from that.
    return core && signal != 0 ? core->post_signal(signal) : 0;
}

// An empty queue still returns 1, so a polling loop has to stop on the stored 0, not on the
// result.
int KSL_C_Utils_Core3DGetSignal(int* signal) {
    ksl::CoreServices* core = ksl::api::core();
    if (!core || !signal) return 0;
    *signal = core->get_signal();
    return 1;
}

int KSL_C_Utils_Core3DPostMessage(const char* name, float value) {
    ksl::CoreServices* core = ksl::api::core();
    return core ? core->post_message(name, value) : 0;
}

int KSL_C_Utils_Core3DGetMessage(char* name, float* value) {
    ksl::CoreServices* core = ksl::api::core();
    return core ? core->get_message(name, value) : 0;
}

int ksl_utils_network_messages_push(const char* text) {
    ksl::CoreServices* core = ksl::api::core();
    return core ? core->network_message_push(text) : 0;
}

int ksl_utils_network_messages_pop(char* buffer, unsigned size, unsigned* length) {
    return ksl_utils_network_messages_get_by_index(0, buffer, size, length);
}

int ksl_utils_network_messages_get_num_(unsigned* count) {
    ksl::CoreServices* core = ksl::api::core();
    if (!core) return 0;
    if (count) *count = core->network_message_count();
    return 1;
}

// Taking a message removes it, so later ones move up: with A, B, C queued, index 1 gives B, and
// index 1 then means C. To drain the queue, keep asking for index 0.
int ksl_utils_network_messages_get_by_index(unsigned index, char* buffer, unsigned size, unsigned* length) {
    ksl::CoreServices* core = ksl::api::core();
    if (!core) return 0;
    return core->network_message_take(index, buffer, size, length);
}

int ksl_utils_network_messages_clear() {
    ksl::CoreServices* core = ksl::api::core();
    if (!core) return 0;
    core->network_message_clear();
    return 1;
}

unsigned long long ksl_utils_network_messages_get_num_dropped() {
    ksl::CoreServices* core = ksl::api::core();
    return core ? core->network_messages_dropped() : 0;
}
