// kz_tml and the CPU queries of kz_utils over the GPU-monitoring plug-in: the interface keeps its
// slots and record layout, every query answers its defaults without the plug-in (and does not load
// it), and with a recording fake each passes its arguments on and pushes the record's fields.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "plugin_fake_harness.h"
#include "fake_gpumon.h"
#include "api/plugins/ksl_api_tml.h"

#include "base/ksc_utils.h"
#include "kernel/ksc_kernel.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One row for expect_all: a Lua expression and the exact text values_of makes of its results.
// Strings keep their quotes in that text, so a returned empty string ("\"\"") differs from a call
// that returns nothing ("").
struct Case {
    const char* call;
    const char* expected;
};

// The tests here load the fake through load_fake, let its hooks hand out pointers to the record
// member, and compare whole result lists as text with expect_all. Callers must check the pointer
// load_fake returns before using it.
class TmlTest : public kstest::PluginFakeTest {
protected:
    // Registers the fake and loads it through the one acquiring query.
    FakeGpuMonitor* load_fake() {
        register_fake("GpuMonitor", "plugin_ksc_fakegpumon_x32.so");
        // This has to run before the acquiring query below: once the plug-in is loaded, a peek
        // finds it and the step would no longer show that a registered plug-in stays unloaded.
        EXPECT_EQ("-1 -1 -1 -1", values_of("kz_tml.get_temperatures(0)")); // peeks: no load
        EXPECT_EQ(nullptr, ksl_gpumon_peek_plugin());
        // The fake has no answer set yet, so it reports 0, which is also the default without a
        // plug-in. The value therefore does not prove the load; the null check in the calling test
        // does.
        EXPECT_EQ("0", values_of("kz_tml.get_num_gpus()")); // loads
        return kstest::fake<FakeGpuMonitor>(ksl_gpumon_peek_plugin());
    }

    // What a Lua expression returns, numbers as %.9g and texts in quotes, space-separated.
    std::string values_of(const std::string& call) {
        // A Lua error becomes part of the text, so a comparison fails with the message in view. A
        // call without results leaves the list empty and yields "".
        if (!run("return " + call)) return "error: " + error;
        std::string out;
        for (const kstest::LuaValue& v : results) {
            // Testing out instead of an index works because each value adds at least one
            // character; even an empty string adds its two quotes.
            if (!out.empty()) out += " ";
            if (v.type == LUA_TSTRING) {
                out += "\"" + v.text + "\"";
            } else if (v.type == LUA_TNUMBER) {
                char text[64];
                // Nine significant digits tell any two floats apart, and whole numbers below a
                // billion print without an exponent: 400000 stays "400000" and 1.25 stays "1.25".
                snprintf(text, sizeof text, "%.9g", v.number);
                out += text;
            } else if (v.type == LUA_TBOOLEAN) {
                out += v.integer ? "true" : "false";
            } else {
                // Other types appear by type name, so a nil result reads "nil" and still takes its
                // place in the list.
                out += lua_typename(state, v.type);
            }
        }
        return out;
    }

    // EXPECT, not ASSERT, lets the remaining rows run after a mismatch, and the appended call
    // names the row that failed.
    void expect_all(const std::vector<Case>& cases) {
        for (const Case& c : cases)
            EXPECT_EQ(c.expected, values_of(c.call)) << c.call;
    }

    // The numbers one query returns together differ from one another, so a swapped or misread
    // field shows up in the expected text.
    static void fill(ksc::GpuDataRecord& r) {
        // Zeroing first leaves fields not set below at 0 or null, among them the process list. A
        // test that wants processes must therefore set them after this call.
        memset(&r, 0, sizeof r);
        r.vendor_id = 4318;
        r.device_id = 8708;
        r.subvendor_id = 5208;
        r.subdevice_id = 16451;
        strcpy(r.full_name, "Test GPU 3090");
        strcpy(r.codename, "GA102");
        strcpy(r.bios_version, "94.02.42");
        strcpy(r.architecture, "Ampere");
        r.bus_id = 0;
        r.cores = 10496;
        r.rt_cores = 82;
        r.tensor_cores = 328;
        r.tmus = 328;
        r.rops = 112;
        r.tdp = 350;
        r.mem_size = 24576;
        r.mem_size_2 = 1000;
        r.mem_bus_width = 384;
        strcpy(r.mem_type, "GDDR6X");
        strcpy(r.mem_text_2, "Micron");
        strcpy(r.mem_text_3, "x3");
        strcpy(r.driver_version, "535.1");
        strcpy(r.driver_detail, "DCH");
        // Stays hidden while driver_detail is set: the driver query gives "535.1 DCH". It takes
        // the detail's place once that field is empty.
        strcpy(r.driver_text, "plain");
        // The fifth temperature shows up as the third result of amd_get_temperatures_rdna, "61 62
        // 65", while get_temperatures returns the first four.
        r.temp_1 = 61, r.temp_2 = 62, r.temp_3 = 63, r.temp_4 = 64, r.temp_5 = 65;
        r.usage_1 = 11, r.usage_2 = 12, r.usage_3 = 13, r.usage_4 = 14;
        r.power_current_percent = 55, r.power_current_mw = 150000;
        r.power_min_percent = 10, r.power_min_mw = 100000, r.power_max_percent = 114, r.power_max_mw = 400000;
        r.power_default_percent = 100, r.power_default_mw = 350000;
        // Target and enforced limits differ so that the two NVML queries can be told apart:
        // get_power_limit_watts_nv reads the enforced 320000 mW as 320, and
        // get_power_management_limits_watts_nv ends with the target, 315.
        r.power_target_percent = 90, r.power_target_mw = 315000, r.power_enforced_mw = 320000;
        // Returned as it is, without the division by 1000 that the milliwatt value beside it gets:
        // 150000 and 7 read "150 7".
        r.power_current_2 = 7;
        // Listed in the order of the policy index, which starts at 0. Index 1 gives 2 and
        // "temperature"; index 6 is one past the last and gives 0 with an empty name.
        r.policy_power = 1, r.policy_temperature = 2, r.policy_voltage = 3, r.policy_overvoltage = 4;
        r.policy_utilization = 5, r.policy_boost_sync = 6;
        r.fan_speed_percent = 45, r.fan_speed_rpm = 1500;
        r.core_clock = 1695, r.core_clock_base = 1395, r.core_clock_boost = 1695, r.core_clock_offset = 50;
        r.core_clock_max = 2100;
        r.mem_clock = 9751, r.mem_clock_base = 9500, r.mem_clock_boost = 9751, r.mem_clock_offset = 100;
        r.mem_clock_max = 10000;
        // Both values are exact in binary, so they print as "1.25" and "0.5" without rounding
        // digits.
        r.voltage = 1.25f, r.voltage_offset = 0.5f;
        r.nv_sm_count = 82;
        r.cuda_cc_major = 8, r.cuda_cc_minor = 6;
        r.temp_threshold_1 = 90, r.temp_threshold_2 = 95, r.temp_threshold_3 = 100;
        r.pcie_throughput_1 = 1000, r.pcie_throughput_2 = 2000;
        strcpy(r.throttle_reason, "idle");
        r.utilization_1 = 30, r.utilization_2 = 40;
        r.amd_overdrive_version = 8;
        r.amd_rdna_power_1 = 120, r.amd_rdna_power_2 = 130;
        for (int i = 0; i < 5; ++i)
            r.amd_ags_info[i] = i + 1;
    }

    // The hooks return the address of this member, so a field changed in the middle of a test is
    // seen by the next query without setting the hooks again.
    ksc::GpuDataRecord record{};
    // record.processes points here; as a member it lives as long as the record that refers to it.
    ksc::GpuProcessEntry process{};
};

// The macros name the interface and its operation table and must be defined before the include,
// whose statements form the body of this test.
TEST(GpuMonitorTable, EveryOperationSitsAtTheSlotOfItsRow){
#define KSTEST_SLOT_INTERFACE ksc::GpuMonitor
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_gpumon_plugin.inc"
#include "fake_plugin_slots.inc"
}

// No fake is registered here. The defaults vary by query: temperatures, usages and fan speed
// answer -1, counts and limits answer 0, texts are empty, and get_current_power_watts_nv mixes
// both as "-1 0".
TEST_F(TmlTest, WithoutThePluginEveryQueryAnswersItsDefaults) {
    expect_all({
        {"kz_tml.get_num_gpus()", "0"},
        {"kz_tml.get_gpu_name(0)", "\"\""},
        {"kz_tml.get_gpu_fullname(0)", "\"\""},
        {"kz_tml.get_pci_identifiers(0)", "0 0 0 0"},
        {"kz_tml.get_gpu_driver_v2(0)", "\"\" \"\""},
        {"kz_tml.get_gpu_tdp(0)", "-1"},
        {"kz_tml.get_memory_info(0)", "0 0 \"\" \"\" \"\""},
        {"kz_tml.get_temperatures(0)", "-1 -1 -1 -1"},
        {"kz_tml.get_usages(0)", "-1 -1 -1 -1"},
        {"kz_tml.get_fan_speed(0)", "-1 -1"},
        {"kz_tml.get_current_power_percents(0)", "-1 -1"},
        {"kz_tml.get_power_limits_percents(0)", "0 0 0 0 0 0"},
        {"kz_tml.get_all_limiting_policies(0)", "0 0 0 0 0 0"},
        {"kz_tml.get_limiting_policy(0, 1)", "0 \"\""},
        {"kz_tml.amd_get_temperatures_rdna(0)", "-1 -1 -1"},
        {"kz_tml.amd_get_power_rdna(0)", "-1 -1"},
        {"kz_tml.amd_ags_get_gpu_info(0)", "-1 -1 -1 -1 -1"},
        {"kz_tml.geforce_logo_is_illumination_supported(0)", "0"},
        {"kz_tml.get_current_power_watts_nv(0)", "-1 0"},
        {"kz_tml.get_power_limits_watts_nv(0)", "0 0 0"},
        {"kz_tml.get_process_info_nv(0, 0)", "0 0 0 \"\" \"\""},
        {"kz_tml.nvml_get_num_gpus()", "0"},
        {"kz_tml.update()", ""},
        {"kz_utils.cpu_get_name()", "\"\""},
        {"kz_utils.cpu_get_speed_mhz()", "0"},
        {"kz_utils.cpu_get_mem_size_mb()", "0"},
        {"kz_utils.cpu_get_mem_available_size_mb()", "0"},
    });
    // The list above includes get_num_gpus, the acquiring query, and even that one leaves no
    // plug-in behind when none is registered.
    EXPECT_EQ(nullptr, ksl_gpumon_peek_plugin());
    // The C functions report failure by returning 0 and leave their outputs alone. Starting from 5
    // makes a stray write visible, and it shows that the defaults seen from Lua are not written by
    // these functions.
    unsigned count = 5;
    EXPECT_EQ(0, ksl_tml_get_num_gpus(&count));
    EXPECT_EQ(5u, count);
    float temperature = 3;
    EXPECT_EQ(0, ksl_tml_get_temperatures(0, &temperature, nullptr, nullptr, nullptr));
    EXPECT_EQ(3.0f, temperature);
}

// GPU 0 alone has a record. For index 1 the hooks return null, and the queries must fall back to
// the same defaults as without a plug-in.
TEST_F(TmlTest, QueriesReadTheRecordOfTheGpuTheyName) {
    FakeGpuMonitor* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    fill(record);
    process.process_id = 1234;
    strcpy(process.name, "demo");
    strcpy(process.path, "/usr/bin/demo");
    process.utilization_1 = 5;
    process.utilization_2 = 6;
    // Set after fill, which clears the whole record. With a count of 1, process index 0 is valid
    // and index 1 must answer the defaults.
    record.processes = &process;
    record.process_count = 1;
    // Both hooks hand out the same record, so one edit reaches the general and the NVML queries
    // alike.
    fake->on_get_gpu_data = [this](unsigned gpu) { return gpu == 0 ? &record : nullptr; };
    fake->on_nvml_get_gpu_data = [this](unsigned gpu) { return gpu == 0 ? &record : nullptr; };
    // The two counts differ, 1 and 2, so each count query is seen to use its own operation.
    fake->answers["get_num_gpus"] = 1;
    fake->answers["nvml_get_num_gpus"] = 2;
    fake->answers["nvml_is_pcie_throughput_available"] = 1;
    expect_all({
        {"kz_tml.get_num_gpus()", "1"},
        {"kz_tml.get_pci_identifiers(0)", "4318 8708 5208 16451"},
        {"kz_tml.get_device_id(0)", "4318 8708 5208 16451"},
        {"kz_tml.get_gpu_name(0)", "\"Test GPU 3090\""},
        {"kz_tml.get_gpu_codename(0)", "\"GA102\""},
        {"kz_tml.get_gpu_driver(0)", "\"535.1 DCH\""},
        {"kz_tml.get_gpu_driver_v2(0)", "\"535.1\" \"DCH\""},
        {"kz_tml.get_gpu_bios(0)", "\"94.02.42\""},
        {"kz_tml.get_gpu_cores(0)", "10496"},
        {"kz_tml.get_gpu_rt_tensor_cores(0)", "82 328"},
        {"kz_tml.get_gpu_tdp(0)", "350"},
        {"kz_tml.get_gpu_config(0)", "10496 328 112"},
        {"kz_tml.get_gpu_arch_data(0, 'nv_sm_count')", "82"},
        {"kz_tml.get_gpu_arch_data(0, 'sm_count')", "0"},
        {"kz_tml.get_gpu_bus_id(0)", "0"},
        {"kz_tml.get_memory_info(0)", "24576 384 \"GDDR6X\" \"Micron\" \"x3\""},
        {"kz_tml.get_memory_info_v2(0)", "24576 1000"},
        {"kz_tml.get_gpu_voltage(0)", "1.25"},
        {"kz_tml.get_clocks(0)", "1695 9751"},
        {"kz_tml.get_base_boost_clocks(0)", "1395 1695 9500 9751"},
        {"kz_tml.get_clock_voltage_offsets(0)", "50 100 0.5"},
        {"kz_tml.get_usages(0)", "11 12 13 14"},
        {"kz_tml.get_fan_speed(0)", "45 1500"},
        {"kz_tml.get_temperatures(0)", "61 62 63 64"},
        {"kz_tml.gpu_power_get_current_value(0)", "55 150000"},
        {"kz_tml.get_power_limits_percents(0)", "10 114 100 100000 400000 350000"},
        {"kz_tml.get_power_limit_percents(0)", "90 315000"},
        {"kz_tml.get_limiting_policy(0, 1)", "2 \"temperature\""},
        {"kz_tml.get_limiting_policy(0, 6)", "0 \"\""},
        {"kz_tml.get_all_limiting_policies(0)", "1 2 3 4 5 6"},
        {"kz_tml.amd_get_overdrive_version(0)", "8"},
        {"kz_tml.amd_get_temperatures_rdna(0)", "61 62 65"},
        {"kz_tml.amd_get_power_rdna(0)", "120 130"},
        {"kz_tml.get_gpu_architecture(0)", "\"Ampere\""},
        {"kz_tml.amd_ags_get_gpu_info(0)", "1 2 3 4 5"},
        // The index no record answers for.
        {"kz_tml.get_gpu_name(1)", "\"\""},
        {"kz_tml.get_temperatures(1)", "-1 -1 -1 -1"},
        // NVML: milliwatts read as watts.
        {"kz_tml.nvml_get_num_gpus()", "2"},
        {"kz_tml.nvml_get_gpu_name(0)", "\"Test GPU 3090\""},
        {"kz_tml.nvml_get_gpu_device_id(0)", "4318 8708"},
        {"kz_tml.get_bus_id_nv(0)", "0"},
        {"kz_tml.nvml_get_gpu_cuda_compute_capability(0)", "8 6"},
        {"kz_tml.get_core_temperature_nv(0)", "61"},
        {"kz_tml.get_core_temperature_thresholds_nv(0)", "90 95 100"},
        {"kz_tml.nvml_get_gpu_fan_speed(0)", "45"},
        {"kz_tml.get_max_clock_speeds_nv(0)", "2100 10000"},
        {"kz_tml.get_current_clock_speeds_nv(0)", "1695 9751"},
        {"kz_tml.get_current_power_watts_nv(0)", "150 7"},
        {"kz_tml.get_power_limit_watts_nv(0)", "320"},
        {"kz_tml.get_power_management_limits_watts_nv(0)", "100 400 315"},
        {"kz_tml.get_pcie_throughput_nv(0)", "1000 2000"},
        {"kz_tml.get_clocks_throttle_reason_nv(0)", "\"idle\""},
        {"kz_tml.get_utilization_nv(0)", "30 40"},
        {"kz_tml.get_process_count_nv(0)", "1"},
        {"kz_tml.get_process_info_nv(0, 0)", "1234 5 6 \"demo\" \"/usr/bin/demo\""},
        {"kz_tml.get_process_info_nv(0, 1)", "0 0 0 \"\" \"\""},
    });

    // The power reading the plug-in does not have, and PCIe figures it says are not ready.
    record.power_current_mw = -1;
    // The record still holds 1000 and 2000; the "0 0" below comes from this answer alone.
    fake->answers["nvml_is_pcie_throughput_available"] = 0;
    // The -1 must come through undivided as the mark of a missing reading; dividing it by 1000
    // like a real value would lose it.
    EXPECT_EQ("-1 7", values_of("kz_tml.get_current_power_watts_nv(0)"));
    EXPECT_EQ("0 0", values_of("kz_tml.get_pcie_throughput_nv(0)"));
    // The driver text alone, then nothing.
    record.driver_detail[0] = '\0';
    // With the detail empty, the one-text query returns driver_text alone and drops the version,
    // although the version is still set. The two-text query keeps "535.1" and puts the fallback
    // second.
    EXPECT_EQ("\"plain\"", values_of("kz_tml.get_gpu_driver(0)"));
    EXPECT_EQ("\"535.1\" \"plain\"", values_of("kz_tml.get_gpu_driver_v2(0)"));
    // A zero first byte is enough to make a C string empty.
    record.driver_version[0] = record.driver_text[0] = '\0';
    EXPECT_EQ("\"\"", values_of("kz_tml.get_gpu_driver(0)"));
    // Texts that fill their field are cut, never read past it.
    memset(record.architecture, 'a', sizeof record.architecture);
    memset(record.full_name, 'n', sizeof record.full_name);
    // The filled fields hold no terminator, so a plain string copy would run on into the next
    // field. The results are 31 and 127 characters long, one short of 32 and 128, the place a
    // terminator takes.
    EXPECT_EQ("\"" + std::string(31, 'a') + "\"", values_of("kz_tml.get_gpu_architecture(0)"));
    EXPECT_EQ("\"" + std::string(127, 'n') + "\"", values_of("kz_tml.get_gpu_name(0)"));
}

TEST_F(TmlTest, CallsPassTheirArgumentsToTheirSlots) {
    FakeGpuMonitor* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    // load_fake has already made calls of its own; clearing them lets the list below start with
    // this test's first call.
    fake->calls.clear();
    fake->answers["geforce_logo_is_illumination_supported"] = 1;
    fake->answers["nvml_update_process_utilization"] = 1;
    // The value travels through the pointer and the returned 1 marks it as valid. The call is
    // recorded with "ptr", since an address differs between runs.
    fake->on_geforce_logo_get_illumination = [](unsigned, float* value) {
        *value = 0.75f;
        return 1;
    };
    fake->on_get_cpu_name = [] { return "Test CPU @ 3.6GHz"; };
    fake->answers["get_cpu_speed_mhz"] = 3600;
    fake->answers["get_cpu_mem_size_mb"] = 65536;
    // The plug-in answers in kilobytes and Lua gets megabytes: 8388608 / 1024 = 8192. The total
    // size above is in megabytes already and passes unchanged.
    fake->answers["get_cpu_mem_available_size_kb"] = 8388608;
    expect_all({
        {"kz_tml.update()", ""},
        {"kz_tml.update_v2()", ""},
        {"kz_tml.gpu_power_set_power_limit(1, 87.5)", ""},
        {"kz_tml.geforce_logo_is_illumination_supported(2)", "1"},
        {"kz_tml.geforce_logo_set_illumination(3, 0.25)", ""},
        {"kz_tml.geforce_logo_get_illumination(4)", "0.75"},
        {"kz_tml.update_process_utilization_nv(5)", ""},
        {"kz_tml.nvml_update()", ""},
        {"kz_utils.cpu_get_name()", "\"Test CPU @ 3.6GHz\""},
        {"kz_utils.cpu_get_speed_mhz()", "3600"},
        {"kz_utils.cpu_get_mem_size_mb()", "65536"},
        {"kz_utils.cpu_get_mem_available_size_mb()", "8192"},
    });
    std::vector<std::string> texts;
    for (const kstest::FakeCall& call : fake->calls)
        texts.push_back(call.text());
    // The order matters as well as the arguments. The first update() is from kz_tml.update; the
    // next update() and nvml_update() both come from the single update_v2 call.
    EXPECT_EQ((std::vector<std::string>{
                  "update()", "update()", "nvml_update()", "gpu_power_set_power_limit(1, 87.5)",
                  "geforce_logo_is_illumination_supported(2)", "geforce_logo_set_illumination(3, 0.25)",
                  "geforce_logo_get_illumination(4, ptr)", "nvml_update_process_utilization(5)",
                  "nvml_update()", "get_cpu_name()", "get_cpu_speed_mhz()", "get_cpu_mem_size_mb()",
                  "get_cpu_mem_available_size_kb()"}),
              texts);
}

TEST_F(TmlTest, TheListingStopsAtItsMarker) {
    // The length operator does not count string keys, so the entries are counted by walking the
    // table.
    ASSERT_TRUE(run("local n = 0 for _ in pairs(kz_tml) do n = n + 1 end return n")) << error;
    // Adding a function to kz_tml or removing one changes this number, and it has to be updated
    // along with it.
    EXPECT_EQ(80, results.at(0).integer);
    // A missing name makes the expression false instead of raising an error, so the failure reads
    // "false".
    EXPECT_EQ("true", values_of("kz_tml._stop_dump_ ~= nil and kz_tml.nvml_get_gpu_process_info ~= nil"));
}

} // namespace
