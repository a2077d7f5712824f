#include "periphery/ksc_utils_shm.h"
#include "base/ksc_utils_zip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Decimal names whose keys no other test process uses at the same time.
std::string unique_name(int i) {
    return std::to_string(0x4b000000 + (int(getpid()) & 0xffff) * 64 + i);
}

bool segment_exists(int key) {
    return shmget(key, 0, 0) != -1;
}

class ShmTest : public ::testing::Test {
protected:
    void SetUp() override { ksc::utils::shmem_linux_set_key_mode("atoi"); }
    // Runs after a failed assertion too: every segment a test made goes, whichever way it was made.
    void TearDown() override {
        for (const std::string& n : names)
            ksc::utils::shmem_kill(n.c_str());
        for (int key : keys) {
            const int id = shmget(key, 0, 0);
            if (id != -1) shmctl(id, IPC_RMID, nullptr);
        }
        for (int id : shmids)
            shmctl(id, IPC_RMID, nullptr); // private ones, reached by id only
        ksc::utils::shmem_linux_set_key_mode("ksl");
    }
    std::string name(int i) {
        names.push_back(unique_name(i));
        keys.push_back(std::stoi(names.back()));
        return names.back();
    }
    std::vector<std::string> names;
    std::vector<int> keys;
    std::vector<int> shmids;
};

TEST_F(ShmTest, SegmentIsZeroedSharedWithAnotherProcessAndGoneAfterKill) {
    const std::string n = name(1);
    const int key = std::stoi(n);
    // Left-overs of an earlier user of the key are cleared by the creation.
    int raw = shmget(key, 4096, IPC_CREAT | 0600);
    ASSERT_NE(raw, -1);
    void* junk = shmat(raw, nullptr, 0);
    ASSERT_NE(junk, reinterpret_cast<void*>(-1));
    memset(junk, 0xAB, 4096);
    shmdt(junk);

    ASSERT_TRUE(ksc::utils::shmem_create(n.c_str(), 4096));
    struct shmid_ds info;
    ASSERT_EQ(shmctl(raw, IPC_STAT, &info), 0);
    EXPECT_EQ(info.shm_perm.mode & 0777, 0600u);

    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Another process: finds the segment by its name alone, sees zeros, leaves a message.
        unsigned char* p = static_cast<unsigned char*>(ksc::utils::shmem_map(n.c_str(), 4096));
        if (!p) _exit(2);
        for (int i = 0; i < 4096; ++i) {
            if (p[i] != 0) _exit(3);
        }
        memcpy(p, "from the child", 15);
        ksc::utils::shmem_unmap(n.c_str());
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const char* p = static_cast<const char*>(ksc::utils::shmem_map(n.c_str(), 4096));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "from the child");
    EXPECT_EQ(ksc::utils::shmem_map(n.c_str(), 4096), p); // attached once

    EXPECT_EQ(ksc::utils::shmem_kill(n.c_str()), 0);
    EXPECT_FALSE(segment_exists(key));
    EXPECT_FALSE(ksc::utils::shmem_is_available(n.c_str(), 1));
    EXPECT_EQ(ksc::utils::_shmem_get(n.c_str()), nullptr);
    EXPECT_EQ(ksc::utils::shmem_kill(n.c_str()), 0); // unknown name: still 0

    // The name can be created again.
    EXPECT_TRUE(ksc::utils::shmem_create(n.c_str(), 64));
    EXPECT_TRUE(ksc::utils::shmem_is_available(n.c_str(), 64));
}

TEST_F(ShmTest, CreatedRecordsSurviveUnmapAndMapAgain) {
    const std::string n = name(2);
    ASSERT_TRUE(ksc::utils::shmem_create(n.c_str(), 256));
    ksc::utils::ksc_shmem_t* r = ksc::utils::_shmem_get(n.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->created);
    EXPECT_EQ(r->size, 256u);
    EXPECT_EQ(r->address, nullptr); // left detached
    EXPECT_EQ(ksc::utils::_shmem_get(r->id), r);

    unsigned char* p = static_cast<unsigned char*>(ksc::utils::shmem_map(n.c_str(), 256));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(p[i], 0) << i;
    p[0] = 42;
    EXPECT_TRUE(ksc::utils::shmem_unmap(n.c_str()));
    EXPECT_EQ(ksc::utils::_shmem_get(n.c_str()), r); // kept
    EXPECT_EQ(r->address, nullptr);
    p = static_cast<unsigned char*>(ksc::utils::shmem_map(n.c_str(), 256));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 42);

    // Creating the same name again keeps one record and clears the contents.
    ASSERT_TRUE(ksc::utils::shmem_create(n.c_str(), 256));
    EXPECT_EQ(ksc::utils::_shmem_get(n.c_str()), r);
    p = static_cast<unsigned char*>(ksc::utils::shmem_map(n.c_str(), 256));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(ksc::utils::shmem_kill(n.c_str()), 0);
    EXPECT_EQ(ksc::utils::_shmem_get(n.c_str()), nullptr);
}

TEST_F(ShmTest, MissingSegmentStaysMissingUntilUnmap) {
    const std::string n = name(3);
    const int key = std::stoi(n);
    EXPECT_EQ(ksc::utils::shmem_map(n.c_str(), 128), nullptr);
    ksc::utils::ksc_shmem_t* r = ksc::utils::_shmem_get(n.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->created);
    EXPECT_EQ(r->shmid, -1);

    // Made by someone else meanwhile: the registry still answers from its record.
    int raw = shmget(key, 128, IPC_CREAT | 0600);
    ASSERT_NE(raw, -1);
    EXPECT_EQ(ksc::utils::shmem_map(n.c_str(), 128), nullptr);
    EXPECT_TRUE(ksc::utils::shmem_unmap(n.c_str()));
    EXPECT_EQ(ksc::utils::_shmem_get(n.c_str()), nullptr); // dropped
    void* p = ksc::utils::shmem_map(n.c_str(), 128);
    EXPECT_NE(p, nullptr);
    // Bigger than the segment: refused by the system.
    EXPECT_TRUE(ksc::utils::shmem_is_available(n.c_str(), 128));
    EXPECT_FALSE(ksc::utils::shmem_is_available(n.c_str(), 4096));
    EXPECT_TRUE(ksc::utils::shmem_unmap(n.c_str()));
    EXPECT_EQ(shmctl(raw, IPC_RMID, nullptr), 0);

    EXPECT_FALSE(ksc::utils::shmem_unmap(unique_name(60).c_str())); // never used
    EXPECT_FALSE(ksc::utils::shmem_unmap(nullptr));
    EXPECT_EQ(ksc::utils::shmem_map(nullptr, 1), nullptr);
    EXPECT_FALSE(ksc::utils::shmem_create(nullptr, 1));
    EXPECT_EQ(ksc::utils::_shmem_get(static_cast<const char*>(nullptr)), nullptr);
}

TEST_F(ShmTest, KeyModes) {
    // atoi: decimal value, leading zeros ignored; not a number gives the private key.
    const std::string n = name(4);
    ASSERT_TRUE(ksc::utils::shmem_create(n.c_str(), 32));
    EXPECT_TRUE(ksc::utils::shmem_is_available(("0" + n).c_str(), 32));
    EXPECT_FALSE(ksc::utils::shmem_is_available("not a number", 1));
    // The private key never finds a segment, and looking creates none.
    EXPECT_EQ(ksc::utils::shmem_map("not a number", 1), nullptr);
    EXPECT_TRUE(ksc::utils::shmem_unmap("not a number"));

    // ksl: the sum of the cipher's forward table over the bytes.
    int expected = ksc::utils::crx_table_codage['a'] + ksc::utils::crx_table_codage['b'] +
                   ksc::utils::crx_table_codage[0xE9];
    EXPECT_EQ(ksc::utils::_shmem_gen_key("ab\xE9"), expected);
    EXPECT_EQ(ksc::utils::_shmem_gen_key("\xE9"
                                         "ba"),
              expected);
    EXPECT_EQ(ksc::utils::_shmem_gen_key(""), 0);
    ksc::utils::shmem_linux_set_key_mode("ksl");
    const std::string named = "periph-shm-" + std::to_string(getpid());
    names.push_back(named);
    ASSERT_TRUE(ksc::utils::shmem_create(named.c_str(), 8));
    EXPECT_TRUE(segment_exists(ksc::utils::_shmem_gen_key(named.c_str())));
    EXPECT_EQ(ksc::utils::shmem_kill(named.c_str()), 0);
    EXPECT_FALSE(segment_exists(ksc::utils::_shmem_gen_key(named.c_str())));

    // Any other mode: every key is the private one. A created segment is reachable only through
    // this process's record.
    ksc::utils::shmem_linux_set_key_mode("bogus");
    ksc::utils::shmem_linux_set_key_mode(nullptr); // ignored
    const std::string priv = "private-" + std::to_string(getpid());
    ASSERT_TRUE(ksc::utils::shmem_create(priv.c_str(), 16));
    names.push_back(priv); // private key: only its record reaches it
    EXPECT_FALSE(ksc::utils::shmem_is_available(priv.c_str(), 16));
    void* p = ksc::utils::shmem_map(priv.c_str(), 16);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(ksc::utils::shmem_kill(priv.c_str()), 0);
    ksc::utils::shmem_linux_set_key_mode("atoi");
}

TEST_F(ShmTest, SegmentSmallerThanAskedIsNotMapped) {
    const std::string n = name(6);
    ASSERT_TRUE(ksc::utils::shmem_create(n.c_str(), 16));
    // Through the record of the creation, detached and then attached.
    EXPECT_EQ(ksc::utils::shmem_map(n.c_str(), 1 << 20), nullptr);
    void* p = ksc::utils::shmem_map(n.c_str(), 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ksc::utils::shmem_map(n.c_str(), 17), nullptr);
    EXPECT_EQ(ksc::utils::shmem_map(n.c_str(), 8), p);
    EXPECT_TRUE(ksc::utils::shmem_unmap(n.c_str()));

    // Creating the name again asking for more than the segment holds fails and maps nothing.
    EXPECT_FALSE(ksc::utils::shmem_create(n.c_str(), 1 << 20));
    EXPECT_EQ(ksc::utils::shmem_map(n.c_str(), 1 << 20), nullptr);
    EXPECT_FALSE(ksc::utils::shmem_is_available(n.c_str(), 1 << 20));
}

TEST_F(ShmTest, PrivateSegmentReplacedInItsRecordIsDestroyed) {
    // Unknown mode: every key is the private one, and each creation makes a new segment.
    ksc::utils::shmem_linux_set_key_mode("bogus");
    const std::string priv = "private-again-" + std::to_string(getpid());
    names.push_back(priv);
    ASSERT_TRUE(ksc::utils::shmem_create(priv.c_str(), 16));
    const int first = ksc::utils::_shmem_get(priv.c_str())->shmid;
    shmids.push_back(first);
    ASSERT_NE(ksc::utils::shmem_map(priv.c_str(), 16), nullptr); // attached while created again
    ASSERT_TRUE(ksc::utils::shmem_create(priv.c_str(), 16));
    const int second = ksc::utils::_shmem_get(priv.c_str())->shmid;
    shmids.push_back(second);
    EXPECT_NE(second, first);
    struct shmid_ds info;
    EXPECT_NE(shmctl(first, IPC_STAT, &info), 0); // gone
    ASSERT_EQ(shmctl(second, IPC_STAT, &info), 0);
    EXPECT_NE(ksc::utils::shmem_map(priv.c_str(), 16), nullptr);
    EXPECT_EQ(ksc::utils::shmem_kill(priv.c_str()), 0);
    EXPECT_NE(shmctl(second, IPC_STAT, &info), 0);

    // The empty name has the private key in mode "ksl" as well.
    ksc::utils::shmem_linux_set_key_mode("ksl");
    names.push_back("");
    ASSERT_TRUE(ksc::utils::shmem_create("", 8));
    const int third = ksc::utils::_shmem_get("")->shmid;
    shmids.push_back(third);
    ASSERT_TRUE(ksc::utils::shmem_create("", 8));
    shmids.push_back(ksc::utils::_shmem_get("")->shmid);
    EXPECT_NE(shmctl(third, IPC_STAT, &info), 0);
    EXPECT_EQ(ksc::utils::shmem_kill(""), 0);
}

TEST_F(ShmTest, KeyOfALongNameWrapsAround) {
    // Past INT_MAX in a signed sum: enough bytes of the largest table entry.
    const unsigned char* table = ksc::utils::crx_table_codage;
    int top = 0;
    for (int b = 1; b < 256; ++b)
        if (table[b] > table[top]) top = b;
    const size_t count = 2147483647u / table[top] + 2;
    const std::string name(count, static_cast<char>(top));
    const unsigned int sum = static_cast<unsigned int>(count * table[top]);
    EXPECT_EQ(ksc::utils::_shmem_gen_key(name.c_str()), static_cast<int>(sum));
}

TEST_F(ShmTest, RemoveTakesARecordOutWithoutReleasingIt) {
    const std::string n = name(5);
    ASSERT_TRUE(ksc::utils::shmem_create(n.c_str(), 16));
    ksc::utils::ksc_shmem_t* r = ksc::utils::_shmem_get(n.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(ksc::utils::_shmem_remove(r->id));
    EXPECT_FALSE(ksc::utils::_shmem_remove(r->id));
    EXPECT_EQ(ksc::utils::_shmem_get(r->id), nullptr);
    // The caller owns it now; the segment itself is still there.
    EXPECT_EQ(shmctl(r->shmid, IPC_RMID, nullptr), 0);
    delete r;
}

} // namespace
