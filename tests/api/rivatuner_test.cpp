// kz_rivatuner: the reader connects to no monitoring tool, so every query answers that no GPU is
// known; the query side reads whatever the reader record holds, and never past its entries.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "api/utils/ksl_api_rivatuner.h"

#include <cstring>
#include <string>

namespace {

// Drives the Lua queries and the C functions against one shared record, RTM. A test writes GPU
// entries straight into that record, or leaves it empty, and then compares what comes back through
// either route. RTM outlives a single test, so teardown puts it back to its empty state.
class RivaTunerTest : public kstest::ApiTest {
protected:
    void TearDown() override {
        // The array and its count are cleared together, because a count of 2 left beside an empty
        // pointer would promise entries that no longer exist.
        RTM.gpus.reset();
        RTM.gpu_count = 0;
        RTM.cpu_temperature = RTM.cpu_usage = 0;
        ApiTest::TearDown();
    }
    // Takes a bare call expression and adds the return, so a call with several results yields one
    // vector element for each.
    std::vector<double> all(const std::string& call) { return numbers_of("return " + call); }
};

TEST_F(RivaTunerTest, NoToolIsConnectedSoNoGpuIsKnown) {
    EXPECT_EQ(KSL_RT_SOURCE_MAHM, RTM.signature);
    // Comparing whole vectors also checks how many results a call gives: four for the limiting
    // policies and two for the CPU query, even with no GPU.
    const struct {
        const char* call;
        std::vector<double> results;
    } cases[] = {
        {"kz_rivatuner.connect('MAHM')", {0}},
        {"kz_rivatuner.connect('EPHM and more')", {0}},
        {"kz_rivatuner.connect()", {0}},
        {"kz_rivatuner.read_gpu_data('EPHM')", {0}},
        {"kz_rivatuner.get_num_gpus()", {0}},
        {"kz_rivatuner.get_gpu_core_temperature(0)", {0}},
        {"kz_rivatuner.get_gpu_power(0)", {0}},
        {"kz_rivatuner.get_all_limiting_policies(0)", {0, 0, 0, 0}},
        {"kz_rivatuner.get_cpu_temperature_and_usage(0)", {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.results, all(c.call)) << c.call;
    EXPECT_EQ("", text_of("return kz_rivatuner.get_gpu_name(0)"));
    EXPECT_TRUE(run("kz_rivatuner.disconnect()")) << error;
    EXPECT_EQ(0, ksl_rt_connect(123));
    EXPECT_EQ(0, ksl_rt_read_gpu_data(0));
    EXPECT_EQ(0u, RTM.gpu_count);
}

TEST_F(RivaTunerTest, QueriesReadTheRecordsEntries) {
    // The trailing parentheses value-initialise both entries, so entry 0 needs no setup of its
    // own.
    RTM.gpus.reset(new MonitoringToolGpuEntry[2]());
    RTM.gpu_count = 2;
    MonitoringToolGpuEntry& e = RTM.gpus[1];
    strcpy(e.name, "Second GPU");
    // Each field gets a different number, so a getter that reads its neighbour's field fails.
    // 150.5 is exact in binary, which lets the comparison be exact too.
    e.core_temperature = 61, e.mem_temperature = 62, e.vrm_temperature = 63, e.power = 150.5f;
    e.core_usage = 40, e.mem_usage = 20, e.core_clock = 1800, e.mem_clock = 7000;
    // The limits are stored as floats but reported as integers cut toward zero: 1.9 gives 1, -1.9
    // gives -1 and 0.5 gives 0. Rounding would give 2 and -2.
    e.power_limit = 1.9f, e.temperature_limit = -1.9f, e.voltage_limit = 0.5f, e.overvoltage_limit = 3;
    RTM.cpu_temperature = 45.5f;
    RTM.cpu_usage = 12.25f;
    // Index 2 equals the count, so it is the first one out of range. The CPU query answers from
    // the record whatever its argument, here 7.
    const struct {
        const char* call;
        std::vector<double> results;
    } cases[] = {
        {"kz_rivatuner.get_num_gpus()", {2}},
        {"kz_rivatuner.get_gpu_core_temperature(1)", {61}},
        {"kz_rivatuner.get_gpu_mem_temperature(1)", {62}},
        {"kz_rivatuner.get_gpu_vrm_temperature(1)", {63}},
        {"kz_rivatuner.get_gpu_power(1)", {150.5}},
        {"kz_rivatuner.get_gpu_core_usage(1)", {40}},
        {"kz_rivatuner.get_gpu_mem_usage(1)", {20}},
        {"kz_rivatuner.get_gpu_core_clock(1)", {1800}},
        {"kz_rivatuner.get_gpu_mem_clock(1)", {7000}},
        {"kz_rivatuner.get_all_limiting_policies(1)", {1, -1, 0, 3}},
        {"kz_rivatuner.get_gpu_core_temperature(2)", {0}},
        {"kz_rivatuner.get_all_limiting_policies(-1)", {0, 0, 0, 0}},
        {"kz_rivatuner.get_cpu_temperature_and_usage(7)", {45.5, 12.25}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.results, all(c.call)) << c.call;
    EXPECT_EQ("Second GPU", text_of("return kz_rivatuner.get_gpu_name(1)"));
    EXPECT_EQ("", text_of("return kz_rivatuner.get_gpu_name(2)"));

    // Past the entries the single getters clear their output; the four-limit call leaves its own.
    float value = 5;
    EXPECT_EQ(0, ksl_rt_get_gpu_power(2, &value));
    EXPECT_EQ(0.0f, value);
    int limits[4] = {7, 7, 7, 7};
    EXPECT_EQ(0, ksl_rt_get_all_policy_limits(2, &limits[0], &limits[1], &limits[2], &limits[3]));
    EXPECT_EQ(7, limits[0]);
    int limit = 0;
    EXPECT_EQ(1, ksl_rt_get_policy_limit_temperature(1, &limit));
    EXPECT_EQ(-1, limit);
    // Entry 1 exists, so the 0 here comes from the null output pointer alone.
    EXPECT_EQ(0, ksl_rt_get_policy_limit_power(1, nullptr));
    // A name that fills its field is cut at 127 characters.
    memset(e.name, 'g', sizeof e.name);
    // The fill leaves no terminating zero in the field, so the query has to bound the text itself.
    EXPECT_EQ(std::string(127, 'g'), text_of("return kz_rivatuner.get_gpu_name(1)"));
}

} // namespace
