// Outside renderer plug-ins are built against the renderer's virtual operations: their slots may
// only grow at the end. These tests pin the operation table and check that the compiled interface
// follows it slot by slot.
#include <gtest/gtest.h>

#include "gpu/ksc_renderer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace ksc;

// Every operation's signature as the table writes it, in table order.
const char* const kSignatures[] = {
#define KSC_OP(ret, name, params) #ret " " #name #params,
#include "gpu/ksc_renderer_ops.inc"
};
const size_t kCount = sizeof(kSignatures) / sizeof(kSignatures[0]);

// Slot of a virtual member function: the Itanium C++ ABI (GCC and Clang on Linux) stores it as one
// plus its byte offset in the virtual table.
template <typename F> long slot_of(F member) {
    struct Representation {
        uintptr_t ptr;
        ptrdiff_t adj;
    } r;
    static_assert(sizeof(F) == sizeof(Representation), "not an Itanium member function pointer");
    memcpy(&r, &member, sizeof(r));
    if (!(r.ptr & 1)) return -1; // not virtual
    return static_cast<long>((r.ptr - 1) / sizeof(void*));
}

// The slots of the operations, in table order.
std::vector<long> table_slots() {
    return {
#define KSC_OP(ret, name, params) slot_of(static_cast<ret(Renderer::*) params>(&Renderer::name)),
#include "gpu/ksc_renderer_ops.inc"
    };
}

uint64_t fnv1a(uint64_t h, const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        h ^= *p;
        h *= 1099511628211ull;
    }
    return h ^ 0xFF; // ends each signature, so moving a name across a boundary shows
}

TEST(RendererSlots, TheTableKeepsItsOperationsAndSignatures) {
    // Pinned: the operations outside plug-ins know, and a digest of their signatures in order. A
    // change in those breaks every outside renderer plug-in, and so does one appended: a plug-in's
    // table has no slot for it, and a call through it reads past the table.
    const size_t kPinned = 614;
    // The explicit-API object types took their own names (pointers still, so no slot moved).
    const uint64_t kDigest = 0xe218afada0019ea7ull;
    ASSERT_EQ(kCount, kPinned);
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < kPinned; ++i)
        h = fnv1a(h, kSignatures[i]);
    EXPECT_EQ(h, kDigest) << "the first " << kPinned << " renderer operations changed: "
                          << "first " << kSignatures[0] << ", last " << kSignatures[kPinned - 1];
}

TEST(RendererSlots, TheInterfaceFollowsTheTableAfterThePluginOperations) {
    // The plug-in's operations come first: two destructor slots, four trace functions, then
    // initialize, terminate, start and stop.
    EXPECT_EQ(slot_of(&Plugin::tracef), 2);
    EXPECT_EQ(slot_of(&Plugin::initialize), 6);
    EXPECT_EQ(slot_of(&Plugin::stop), 9);
    const std::vector<long> slots = table_slots();
    ASSERT_EQ(slots.size(), kCount);
    long expected = slot_of(&Plugin::stop) + 1;
    for (size_t i = 0; i < slots.size(); ++i, ++expected)
        ASSERT_EQ(slots[i], expected) << kSignatures[i];
    // Helpers the engine calls on every renderer are no slots of the table.
    EXPECT_EQ(-1, slot_of(&Renderer::get_view_projection_matrix));
}

} // namespace
