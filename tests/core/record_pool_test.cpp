#include "base/ksc_node.h"
#include "base/ksc_record_pool.h"
#include "geometry/ksc_geometry_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define POOL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POOL_TEST_ASAN 1
#endif
#endif
#if defined(POOL_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Sanitizer builds start with the pool off; these tests turn it on and put the state back.
class RecordPool : public ::testing::Test {
protected:
    void SetUp() override {
        was_ = ksc::record_pool_is_enabled();
        ksc::record_pool_set_enabled(true);
    }
    void TearDown() override { ksc::record_pool_set_enabled(was_); }

private:
    bool was_ = false;
};

struct alignas(64) LineRecord {
    KSC_RECORD_POOL_ALLOCATED
    char bytes[200];
};

struct alignas(128) WideRecord {
    KSC_RECORD_POOL_ALLOCATED
    char bytes[100];
};

struct LargeRecord {
    KSC_RECORD_POOL_ALLOCATED
    char bytes[5000];
};

struct Counted {
    KSC_RECORD_POOL_ALLOCATED
    explicit Counted(int v) : value(v) {}
    int value;
};

uintptr_t address(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

} // namespace

// The point of the pool: records of one kind made one after another lie one after another, a whole
// number of cache lines apart, whatever else was allocated between them.
TEST_F(RecordPool, RecordsOfOneKindMadeInTurnLieInAscendingRun) {
    std::vector<std::unique_ptr<ksc::Node>> nodes;
    std::vector<std::unique_ptr<char[]>> between;
    for (int i = 0; i < 64; ++i) {
        nodes.emplace_back(new ksc::Node);
        between.emplace_back(new char[size_t(40 + 97 * i)]);
    }
    // Blocks freed earlier in this process are taken first; after them the run goes on in steps
    // of one size, a whole number of lines.
    std::vector<uintptr_t> steps;
    for (size_t i = 1; i < nodes.size(); ++i)
        steps.push_back(address(nodes[i].get()) - address(nodes[i - 1].get()));
    std::vector<uintptr_t> sorted = steps;
    std::sort(sorted.begin(), sorted.end());
    const uintptr_t stride = sorted[sorted.size() / 2];
    EXPECT_EQ(stride % 64, 0u);
    EXPECT_GE(stride, sizeof(ksc::Node));
    EXPECT_LE(stride, 256u);
    EXPECT_GE(std::count(steps.begin(), steps.end(), stride), 48);

    // A record freed is the next one of its size.
    ksc::Node* freed = nodes[10].get();
    nodes[10].reset();
    nodes[10].reset(new ksc::Node);
    EXPECT_EQ(nodes[10].get(), freed);
}

TEST_F(RecordPool, AlignmentsAndSizesOutsideThePoolComeFromTheHeap) {
    std::vector<std::unique_ptr<LineRecord>> lines;
    std::vector<std::unique_ptr<WideRecord>> wide;
    std::vector<std::unique_ptr<LargeRecord>> large;
    for (int i = 0; i < 8; ++i) {
        lines.emplace_back(new LineRecord);
        wide.emplace_back(new WideRecord);
        large.emplace_back(new LargeRecord);
        EXPECT_EQ(address(lines.back().get()) % 64, 0u);
        EXPECT_EQ(address(wide.back().get()) % 128, 0u);
        lines.back()->bytes[199] = 1;
        wide.back()->bytes[99] = 1;
        large.back()->bytes[4999] = 1;
    }
    // 200 bytes take four lines.
    EXPECT_EQ(address(lines[1].get()) - address(lines[0].get()), 256u);
}

// Blocks made in one state and freed in the other go back where they came from.
TEST_F(RecordPool, BlocksOutliveAChangeOfState) {
    ksc::record_pool_set_enabled(false);
    std::unique_ptr<Counted> from_heap(new Counted(1));
    ksc::record_pool_set_enabled(true);
    std::unique_ptr<Counted> from_pool(new Counted(2));
    from_heap.reset();
    ksc::record_pool_set_enabled(false);
    Counted* pooled = from_pool.get();
    from_pool.reset();
    ksc::record_pool_set_enabled(true);
    std::unique_ptr<Counted> again(new Counted(3));
    EXPECT_EQ(again.get(), pooled);
    EXPECT_EQ(again->value, 3);
}

TEST_F(RecordPool, NothrowAndPlacementFormsWork) {
    std::unique_ptr<Counted> a(new (std::nothrow) Counted(7));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->value, 7);
    alignas(Counted) unsigned char storage[sizeof(Counted)];
    Counted* placed = new (storage) Counted(8);
    EXPECT_EQ(static_cast<void*>(placed), static_cast<void*>(storage));
    EXPECT_EQ(placed->value, 8);
    placed->~Counted();
    // Derived classes with virtual destructors give their own size back through the base.
    std::unique_ptr<ksc::GeometryCore> store(new ksc::GeometryCore);
    EXPECT_EQ(address(store.get()) % 64, 0u);
}

TEST_F(RecordPool, ThreadsGetDistinctBlocks) {
    const int threads = 4, each = 500;
    std::vector<std::vector<Counted*>> made(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&made, t] {
            for (int i = 0; i < each; ++i) {
                made[size_t(t)].push_back(new Counted(t * each + i));
                if (i % 3 == 0) {
                    delete made[size_t(t)].back();
                    made[size_t(t)].pop_back();
                }
            }
        });
    for (std::thread& w : workers)
        w.join();
    std::set<Counted*> seen;
    for (int t = 0; t < threads; ++t)
        for (Counted* c : made[size_t(t)]) {
            EXPECT_TRUE(seen.insert(c).second);
            EXPECT_GE(c->value, t * each);
            EXPECT_LT(c->value, (t + 1) * each);
        }
    for (Counted* c : seen)
        delete c;
}

#if defined(POOL_TEST_ASAN)
// To the address sanitizer a freed record is as unreadable as a freed heap block.
TEST_F(RecordPool, AFreedRecordIsPoisoned) {
    LineRecord* r = new LineRecord;
    EXPECT_FALSE(__asan_address_is_poisoned(&r->bytes[199]));
    delete r;
    EXPECT_TRUE(__asan_address_is_poisoned(&r->bytes[0]));
    EXPECT_TRUE(__asan_address_is_poisoned(&r->bytes[199]));
    LineRecord* again = new LineRecord;
    EXPECT_EQ(again, r);
    EXPECT_FALSE(__asan_address_is_poisoned(&again->bytes[0]));
    delete again;
}
#endif
