/*
 * Compares requested counts with their bounds, logging and tallying each refusal.
 */
#include "base/ksc_limits.h"

#include "base/ksc_log.h"

namespace ksc {

namespace {
// Per thread, so it needs no lock, and a caller comparing it before and after a step sees no other
// thread's refusals.
thread_local uint64_t refusals = 0;
}

uint64_t count_refusals_on_this_thread() {
    return refusals;
}

bool count_allowed(const char* who, const char* what, uint64_t count, uint64_t limit) {
    if (count <= limit) return true;
    ++refusals;
    LogMgr::get()->tracef_error("%s: %llu %s asked, above the limit of %llu - nothing made", who ? who : "?",
                                static_cast<unsigned long long>(count), what ? what : "items",
                                static_cast<unsigned long long>(limit));
    return false;
}

bool count_at_least(const char* who, const char* what, int64_t count, int64_t least) {
    if (count >= least) return true;
    ++refusals;
    LogMgr::get()->tracef_error("%s: %lld %s asked, below the least of %lld - nothing made", who ? who : "?",
                                static_cast<long long>(count), what ? what : "items",
                                static_cast<long long>(least));
    return false;
}

bool mesh_counts_allowed(const char* who, uint64_t num_vertices, uint64_t num_faces) {
    // The && stops at the first refusal: with both counts too large, only the vertices are logged
    // and the tally grows by one.
    return count_allowed(who, "vertices", num_vertices, MESH_MAX_VERTICES) &&
           count_allowed(who, "faces", num_faces, MESH_MAX_FACES);
}

} // namespace ksc
