// kz_utils and the exported C calls over the engine core's queues: signals, named messages and the
// bounded queue of network messages the host's clients fill from their own threads.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/utils/ksl_api_utils_queues.h"
#include "ksl_core3d.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives three queues of the engine core from both sides: Lua snippets that the fixture runs, and
// exported C calls made directly. A snippet's return values land in results in return order, and
// the checks read them by index. The network queue is filled from C and drained from Lua or C.
// Each part of a test leaves that queue drained or clears it before the next part counts again,
// because they all share it.
class UtilsQueueTest : public kstest::ApiTest {};

TEST_F(UtilsQueueTest, SignalsAndMessagesComeOutInOrder) {
    ASSERT_TRUE(run(R"lua(
kz_utils.post_signal_to_core3d(5)
kz_utils.post_signal_to_core3d(0) -- stores nothing
kz_utils.post_signal_to_core3d(7)
local a, b, c = kz_utils.get_signal_from_core3d(), kz_utils.get_signal_from_core3d(), kz_utils.get_signal_from_core3d()
kz_utils.post_message_to_core3d(string.rep('n', 200), 2.5)
local name, value = kz_utils.get_messagefrom_core3d()
local empty, zero = kz_utils.get_messagefrom_core3d()
return a, b, c, #name, value, empty, zero)lua"))
        << error;
    ASSERT_EQ(7u, results.size());
    EXPECT_EQ(5, results[0].integer);
    EXPECT_EQ(7, results[1].integer);
    EXPECT_EQ(0, results[2].integer);
    EXPECT_EQ(127, results[3].integer);
    EXPECT_EQ(2.5, results[4].number);
    // An empty message queue answers with an empty name and 0.0, so a reader can tell the end by
    // the name.
    EXPECT_EQ("", results[5].text);
    EXPECT_EQ(0.0, results[6].number);
}

TEST_F(UtilsQueueTest, NetworkMessagesPopWholeOrCut) {
    EXPECT_EQ(1, ksl_utils_network_messages_push(std::string(300, 'm').c_str()));
    EXPECT_EQ(1, ksl_utils_network_messages_push(""));
    EXPECT_EQ(0, ksl_utils_network_messages_push(nullptr));
    ASSERT_TRUE(run(R"lua(
local n1, t1 = kz_utils.network_message_pop()
local n2, t2 = kz_utils.network_message_pop()
local n3, t3 = kz_utils.network_message_pop()
return n1, t1, n2, t2, n3, t3)lua"))
        << error;
    ASSERT_EQ(6u, results.size());
    EXPECT_EQ(255, results[0].integer);
    // The rest of a cut message is not kept for later: after 255 of the 300 bytes, the next pop
    // gives the next message, not the remaining 45.
    EXPECT_EQ(std::string(255, 'm'), results[1].text);
    EXPECT_EQ(0, results[2].integer); // the empty text is a message of its own
    EXPECT_EQ("", results[3].text);
    // An empty queue gives the same pair as the empty message before it, so a Lua reader needs the
    // count to tell them apart.
    EXPECT_EQ(0, results[4].integer);
    EXPECT_EQ("", results[5].text);
    // Starts at 99 so that a call which never writes the count cannot pass for an empty queue.
    unsigned count = 99;
    EXPECT_EQ(1, ksl_utils_network_messages_get_num_(&count));
    EXPECT_EQ(0u, count);

    // A small buffer takes the first bytes without a terminator; the message leaves whole.
    ksl_utils_network_messages_push("abcdef");
    char four[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    unsigned length = 0;
    EXPECT_EQ(1, ksl_utils_network_messages_pop(four, 4, &length));
    EXPECT_EQ(4u, length);
    EXPECT_EQ(0, memcmp(four, "abcdxx", 6));
    // The remaining "ef" is gone with its message, and the failed pop sets the length back to 0.
    EXPECT_EQ(0, ksl_utils_network_messages_pop(four, 4, &length));
    EXPECT_EQ(0u, length);

    // By index: the middle one, the others stay oldest first.
    for (const char* text : {"one", "two", "three"})
        ksl_utils_network_messages_push(text);
    // Zero filled, so the text compares end correctly even where a call writes only the message's
    // bytes.
    char buffer[16] = {};
    EXPECT_EQ(1, ksl_utils_network_messages_get_by_index(1, buffer, sizeof(buffer), &length));
    EXPECT_STREQ("two", buffer);
    // Indexes count from 0 at the oldest. Taking "two" removed it, so "one" and "three" are now 0
    // and 1, and 2 is past the end.
    EXPECT_EQ(0, ksl_utils_network_messages_get_by_index(2, buffer, sizeof(buffer), &length));
    EXPECT_EQ(1, ksl_utils_network_messages_pop(buffer, sizeof(buffer), &length));
    EXPECT_STREQ("one", buffer);
    EXPECT_EQ(1, ksl_utils_network_messages_clear());
    EXPECT_EQ(0, ksl_utils_network_messages_pop(buffer, sizeof(buffer), &length));
}

TEST_F(UtilsQueueTest, TheNetworkQueueIsBoundedAndTakesPushesFromManyThreads) {
    const unsigned max = ksl::Core3D::NETWORK_MESSAGES_MAX;
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; ++t)
        clients.emplace_back([max] {
            // Four threads push max / 4 each, so the exact count below holds only while the bound
            // divides by 4.
            for (unsigned i = 0; i < max / 4; ++i)
                ksl_utils_network_messages_push("client");
        });
    for (std::thread& client : clients)
        client.join();
    unsigned count = 0;
    ksl_utils_network_messages_get_num_(&count);
    EXPECT_EQ(max, count);
    EXPECT_EQ(0u, ksl_utils_network_messages_get_num_dropped());

    // Past the bound the oldest go, and are counted.
    for (unsigned i = 0; i < 6; ++i)
        ksl_utils_network_messages_push(("late" + std::to_string(i)).c_str());
    ksl_utils_network_messages_get_num_(&count);
    EXPECT_EQ(max, count);
    EXPECT_EQ(6u, ksl_utils_network_messages_get_num_dropped());
    char buffer[16] = {};
    unsigned length = 0;
    EXPECT_EQ(1, ksl_utils_network_messages_get_by_index(max - 1, buffer, sizeof(buffer), &length));
    EXPECT_STREQ("late5", buffer);

    // A text over the byte bound is queued cut.
    ksl_utils_network_messages_clear();
    const unsigned cap = ksl::Core3D::NETWORK_MESSAGE_MAX_BYTES;
    ksl_utils_network_messages_push(std::string(cap + 100, 'b').c_str());
    // Has 100 bytes more than the bound, so the length below shows the queue's cut and not the
    // buffer's size.
    std::vector<char> big(cap + 100);
    EXPECT_EQ(1, ksl_utils_network_messages_pop(big.data(), static_cast<unsigned>(big.size()), &length));
    EXPECT_EQ(cap, length);
}

} // namespace
