/*
 * Holds three arrays that outlive single scripts and let script threads share values. One template
 * does the work: alloc swaps in zeroed storage, and `at` checks the index and runs a small action
 * on the slot under the array's lock, so the exported functions merely supply the action. Until an
 * alloc succeeds, setters and getters answer 0, and a later alloc discards the old values.
 */
#include "api/utils/ksl_api_utils_global_array.h"

#include "base/ksc_limits.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// An array larger than this is refused rather than asked of the allocator.
constexpr size_t kMaxBytes = ksc::SCRIPT_BUFFER_MAX_BYTES;

// calloc'd elements, so an allocation touches no page until it is used.
template <class T> struct GlobalArray {
    // Guards the three fields as a set: a slot's address comes from all of them, and mixing old
    // and new values would point outside the array.
    std::mutex lock;
    T* data = nullptr;
    unsigned count = 0;
    // Stays 1 for ints and floats, where the index alone picks the slot.
    unsigned length = 1; // bytes per element of the string array

    int alloc(unsigned new_count, unsigned new_length) {
        if (new_count == 0 || new_length == 0) return 1;
        size_t bytes = 0;
        if (__builtin_mul_overflow(static_cast<size_t>(new_count), static_cast<size_t>(new_length), &bytes))
            return 0;
        // `bytes` still counts elements here. Dividing the limit keeps the test itself from
        // overflowing: with 4-byte ints and 1 GiB, 268435456 elements pass and one more is
        // refused.
        if (bytes > kMaxBytes / sizeof(T)) return 0;
        // Allocated before the lock is taken, so other threads are not held up, and a failure
        // leaves the old array in place.
        T* fresh = static_cast<T*>(calloc(bytes, sizeof(T)));
        if (!fresh) return 0;
        std::lock_guard<std::mutex> held(lock);
        // Slot pointers are used only inside `at`, under this same lock, so nobody can still be
        // using the old storage.
        free(data);
        data = fresh;
        count = new_count;
        length = new_length;
        return 1;
    }
    // The action must not keep the slot pointer or call back into the same array, because the
    // mutex is not recursive.
    template <class Act> int at(unsigned index, Act&& act) {
        std::lock_guard<std::mutex> held(lock);
        if (!data || index >= count) return 0;
        // With a length of 16, index 3 starts at element 48.
        act(data + static_cast<size_t>(index) * length, length);
        return 1;
    }
};

// Never deleted, so a thread still running while the process exits does not meet a destroyed lock.
GlobalArray<int>& ints() {
    static GlobalArray<int>* array = new GlobalArray<int>(); // lives as long as the process
    return *array;
}
GlobalArray<float>& floats() {
    static GlobalArray<float>* array = new GlobalArray<float>();
    return *array;
}
GlobalArray<char>& strings() {
    static GlobalArray<char>* array = new GlobalArray<char>();
    return *array;
}

} // namespace

int ksl_utils_global_array_int_alloc(unsigned count) {
    return ints().alloc(count, 1);
}
int ksl_utils_global_array_int_set(unsigned index, int value) {
    return ints().at(index, [&](int* slot, unsigned) { *slot = value; });
}
int ksl_utils_global_array_int_get(unsigned index, int* value) {
    return value ? ints().at(index, [&](int* slot, unsigned) { *value = *slot; }) : 0;
}

int ksl_utils_global_array_float_alloc(unsigned count) {
    return floats().alloc(count, 1);
}
int ksl_utils_global_array_float_set(unsigned index, float value) {
    return floats().at(index, [&](float* slot, unsigned) { *slot = value; });
}
int ksl_utils_global_array_float_get(unsigned index, float* value) {
    return value ? floats().at(index, [&](float* slot, unsigned) { *value = *slot; }) : 0;
}

int ksl_utils_global_array_char_alloc(unsigned count, unsigned length) {
    return strings().alloc(count, length);
}

int ksl_utils_global_array_char_set(unsigned index, const char* text) {
    if (!text) return 0;
    return strings().at(index, [&](char* slot, unsigned length) {
        // alloc refuses a length of 0, so `length - 1` cannot wrap. With a length of 8,
        // "abcdefghij" is stored as "abcdefg"; the cut counts bytes, not characters.
        const size_t n = strnlen(text, length - 1);
        memcpy(slot, text, n);
        // Bytes of a longer earlier text may remain after this terminator; the getters stop at it.
        slot[n] = '\0';
    });
}

int ksl_utils_global_array_char_get(unsigned index, char* text) {
    return text ? strings().at(index,
                               [&](char* slot, unsigned length) {
                                   // The amount copied depends on the array's length alone, so a
                                   // caller with a smaller buffer needs
                                   // global_array_char_get_bounded.
                                   const size_t n = strnlen(slot, length - 1);
                                   memcpy(text, slot, n);
                                   text[n] = '\0';
                               })
                : 0;
}

namespace ksl::api {

int global_array_char_get_bounded(unsigned index, char* text, unsigned size) {
    if (!text || size == 0) return 0;
    return strings().at(index, [&](char* slot, unsigned length) {
        // The smaller of the two sizes, less the terminator: strings of 64 bytes read into a
        // 16-byte buffer give at most 15 characters. Size 0 was refused above, so this cannot
        // wrap.
        const unsigned limit = (length < size ? length : size) - 1;
        const size_t n = strnlen(slot, limit);
        memcpy(text, slot, n);
        text[n] = '\0';
    });
}

} // namespace ksl::api
