// The compute device queries: the OpenCL table follows the core library's interface slot for slot,
// both modules answer their defaults without a plug-in, and against recording fakes they pass their
// arguments in order and read the CUDA device record at the layout's offsets.
#include <gtest/gtest.h>

#include "fake_cuda.h"
#include "fake_opencl.h"
#include "api/plugins/ksl_api_cuda.h"
#include "api/ksl_api_frame.h"
#include "api/plugins/ksl_api_opencl.h"
#include "api/common/ksl_api_plugins.h"
#include "module_listing.h"
#include "plugin_fake_harness.h"

#include <cstring>
#include <string>
#include <vector>

// The module classes, for their listing copy.
#include "api/plugins/ksl_api_cuda_lua.h"
#include "api/plugins/ksl_api_opencl_lua.h"

namespace {

// Fixture for both compute modules. A test that calls neither loader runs with no plug-in
// registered by this class; one that calls a loader gets the concrete fake back, so it can set the
// fake's hooks and read its recorded calls.
class ComputeTest : public kstest::PluginFakeTest {
protected:
    // The fake is registered before the first get, so the get has something to find. The check
    // inside is an EXPECT, which lets the function carry on after a failure; that is why callers
    // assert the returned pointer before using it.
    FakeOpenCL* load_opencl() {
        register_fake("OpenCL", "plugin_ksc_fakeopencl_x32.so");
        EXPECT_NE(nullptr, ksl_opencl_get_plugin());
        return kstest::fake<FakeOpenCL>(ksl_opencl_peek_plugin());
    }
    FakeCUDA* load_cuda() {
        register_fake("CUDA", "plugin_ksc_fakecuda_x32.so");
        EXPECT_NE(nullptr, ksl_cuda_get_plugin());
        return kstest::fake<FakeCUDA>(ksl_cuda_peek_plugin());
    }
};

// The slot checks come from the included file, which is steered by the two macros set just before
// it: the interface class and the table of its rows. A further plug-in needs its own pair and its
// own include.
TEST(ComputeSlots, EveryOperationSitsAtTheSlotOfItsRow){
#define KSTEST_SLOT_INTERFACE ksc::OpenCLPlugin
#define KSC_PLUGIN_TABLE "gpu/ksc_opencl_plugin.inc"
#include "fake_plugin_slots.inc"
// Both macros are defined again with no #undef in between, so the included file has to drop them
// itself at its end.
#define KSTEST_SLOT_INTERFACE ksc::CUDAPlugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_cuda_plugin.inc"
#include "fake_plugin_slots.inc"
}

TEST_F(ComputeTest, WithoutThePluginsEveryQueryAnswersItsDefaults) {
    // Each pair holds a script and its results as text: numbers stand bare, strings keep their
    // quotes. A query with several results must still give all of them, such as three zeros for
    // the compute units.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"return kz_opencl.get_num_platforms()", {"0"}},
        {"return kz_opencl.get_platform_info(0)", {"\"\"", "\"\"", "\"\""}},
        {"return kz_opencl.get_num_devices(0)", {"0"}},
        {"return kz_opencl.get_device_info(0, 0)", {"\"\"", "\"\"", "\"\"", "\"\""}},
        {"return kz_opencl.get_device_type(0, 0)", {"0"}},
        {"return kz_opencl.get_device_compute_units_info(0, 0)", {"0", "0", "0"}},
        {"return kz_cuda.get_driver_version()", {"0"}},
        {"return kz_cuda.sm_version_to_num_cores(8, 6)", {"0"}},
        {"return kz_cuda.get_num_devices()", {"0"}},
        {"return kz_cuda.device_get_name(0)", {"\"\""}},
        {"return kz_cuda.device_get_pci_bus_id_string(0)", {"\"\""}},
        {"return kz_cuda.device_get_total_memory(0)", {"0"}},
        {"return kz_cuda.device_get_attribute_1i(0, 'cuda_cores')", {"0"}},
        {"return kz_cuda.device_get_attribute_2i(0, 'compute_capability')", {"0", "0"}},
        {"return kz_cuda.device_get_attribute_3i(0, 'max_grid_size')", {"0", "0", "0"}},
    };
    for (const auto& [snippet, results] : cases)
        EXPECT_EQ(results, returned(snippet)) << snippet;
    // Both outputs start at 9 so that an untouched value can be told from a written 0. The C
    // functions answer 0 and leave the output alone, while the script calls above turn the same
    // absence into a 0 result.
    unsigned count = 9;
    EXPECT_EQ(0, ksl_compute_layer_get_num_platforms(&count));
    int version = 9;
    EXPECT_EQ(0, ksl_cuda_get_driver_version(&version));
    EXPECT_EQ(9u, count);
    EXPECT_EQ(9, version);
}

TEST_F(ComputeTest, OpenCLQueriesPassTheirIndexesAndReturnWhatThePluginWrote) {
    FakeOpenCL* fake = load_opencl();
    ASSERT_NE(nullptr, fake);
    fake->on_get_num_platforms = [](unsigned* count) {
        *count = 2;
        return 0; // the answer is not looked at
    };
    // Every output gets a different text, so a swapped pair of buffers would show up in the
    // results. The same holds for the device texts and the three compute unit numbers below.
    fake->on_get_platform_info = [](unsigned, char* vendor, char* name, char* version) {
        std::strcpy(vendor, "Vendor");
        std::strcpy(name, "Platform");
        std::strcpy(version, "3.0");
        return 1;
    };
    fake->on_get_num_devices = [](unsigned, unsigned* count) {
        *count = 3;
        return 1;
    };
    fake->on_get_device_info = [](unsigned, unsigned, char* text, char* name, char* device, char* driver) {
        std::strcpy(text, "first");
        std::strcpy(name, "Device");
        std::strcpy(device, "OpenCL 3.0");
        std::strcpy(driver, "1.2");
        return 1;
    };
    fake->on_get_device_type = [](unsigned, unsigned, int* type) {
        *type = 2;
        return 1;
    };
    fake->on_get_device_compute_units_info = [](unsigned, unsigned, unsigned* units, unsigned* clock,
                                                unsigned* third) {
        *units = 16, *clock = 1800, *third = 7;
        return 1;
    };
    // Each case gives a script, its results and the call the fake should have recorded, where ptr
    // stands for any output pointer. The index 1.9 arrives as 1, its fraction dropped, and
    // 4294967295 is the highest index that still passes.
    const std::vector<kstest::ScriptCase> cases = {
        {"return kz_opencl.get_num_platforms()", {"2"}, "get_num_platforms(ptr)"},
        {"return kz_opencl.get_platform_info(1.9)",
         {"\"Vendor\"", "\"Platform\"", "\"3.0\""},
         "get_platform_info(1, ptr, ptr, ptr)"},
        {"return kz_opencl.get_num_devices(4294967295)", {"3"}, "get_num_devices(4294967295, ptr)"},
        // An index outside the unsigned range is refused, never reduced onto a valid one.
        {"return kz_opencl.get_num_devices(-1)", {"0"}, ""},
        {"return kz_opencl.get_device_info(0, 2)",
         {"\"first\"", "\"Device\"", "\"OpenCL 3.0\"", "\"1.2\""},
         "get_device_info(0, 2, ptr, ptr, ptr, ptr)"},
        {"return kz_opencl.get_device_type(1, 1)", {"2"}, "get_device_type(1, 1, ptr)"},
        {"return kz_opencl.get_device_compute_units_info(0, 3)",
         {"16", "1800", "7"},
         "get_device_compute_units_info(0, 3, ptr, ptr, ptr)"},
    };
    expect_cases(*fake, cases);
    // The count and the type go through locals: null outputs are fine.
    EXPECT_EQ(1, ksl_compute_layer_get_num_platforms(nullptr));
    // The fake's hook stores through its pointer without testing it, so a null handed straight on
    // would crash here instead of answering 1.
    EXPECT_EQ(1, ksl_compute_layer_get_device_type(0, 0, nullptr));
}

TEST_F(ComputeTest, CUDAQueriesReadTheDeviceRecordByAttributeName) {
    FakeCUDA* fake = load_cuda();
    ASSERT_NE(nullptr, fake);
    // Static storage lets the hook below use the record without a capture, and keeps the pointer
    // it returns valid after the test body ends.
    static ksc::CudaDeviceRecord record;
    // A static is zeroed just once by the language, so this clears what an earlier run of the test
    // in the same process left behind.
    std::memset(&record, 0, sizeof record);
    std::memset(record.name, 'N', sizeof record.name); // no terminating zero: 127 bytes are copied
    std::strcpy(record.pci_bus_id, "0000:01:00.0");
    // The value lies above 2147483647, so reading it as a signed 32-bit number would give
    // -294967296 and fail the case below.
    record.total_memory = 4000000000u;
    const int32_t dims[3] = {1024, 1024, 64}, grid[3] = {2147483647, 65535, 65535};
    std::memcpy(record.max_threads_dim, dims, sizeof dims);
    std::memcpy(record.max_grid_size, grid, sizeof grid);
    record.cuda_cores = 2560;
    record.warp_size = 32;
    // The script name 'pci_bus_id' reads this number through the integer query, while the text set
    // above comes back from device_get_pci_bus_id_string.
    record.pci_bus_id_number = 1;
    record.compute_capability[0] = 8;
    record.compute_capability[1] = 6;
    // Device 0 alone has a record. Any other index gets null, which the cases for device 1 expect
    // to see as an empty name and a 0.
    fake->on_device_get_record = [](int device) { return device == 0 ? &record : nullptr; };
    fake->answers["get_driver_version"] = 12020;
    fake->answers["get_num_devices"] = 1;
    fake->answers["sm_version_to_num_cores"] = 128;
    // An attribute must match in letter case and in its number of values: 'CUDA_CORES' gives 0,
    // and 'max_grid_size' gives two zeros when asked for as a pair, though the query for three
    // returns its values.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"return kz_cuda.get_driver_version()", {"12020"}},
        {"return kz_cuda.sm_version_to_num_cores(8, 6)", {"128"}},
        {"return kz_cuda.get_num_devices()", {"1"}},
        {"return kz_cuda.device_get_name(0)", {"\"" + std::string(127, 'N') + "\""}},
        {"return kz_cuda.device_get_pci_bus_id_string(0)", {"\"0000:01:00.0\""}},
        {"return kz_cuda.device_get_total_memory(0)", {"4000000000"}},
        {"return kz_cuda.device_get_attribute_1i(0, 'cuda_cores')", {"2560"}},
        {"return kz_cuda.device_get_attribute_1i(0, 'warp_size')", {"32"}},
        {"return kz_cuda.device_get_attribute_1i(0, 'pci_bus_id')", {"1"}},
        {"return kz_cuda.device_get_attribute_1i(0, 'CUDA_CORES')", {"0"}},
        {"return kz_cuda.device_get_attribute_2i(0, 'compute_capability')", {"8", "6"}},
        {"return kz_cuda.device_get_attribute_2i(0, 'max_grid_size')", {"0", "0"}},
        {"return kz_cuda.device_get_attribute_3i(0, 'max_grid_size')", {"2147483647", "65535", "65535"}},
        {"return kz_cuda.device_get_attribute_3i(0, 'max_threads_dim')", {"1024", "1024", "64"}},
        {"return kz_cuda.device_get_name(1)", {"\"\""}},
        {"return kz_cuda.device_get_attribute_1i(1, 'cuda_cores')", {"0"}},
    };
    for (const auto& [snippet, results] : cases)
        EXPECT_EQ(results, returned(snippet)) << snippet;
    EXPECT_EQ("sm_version_to_num_cores(8, 6)", fake->calls_of("sm_version_to_num_cores").at(0));
    int value = 5;
    // The answer 1 does not mean that the name was known: the record exists, yet the output keeps
    // its 5. A null name answers 0 instead.
    EXPECT_EQ(1, ksl_cuda_device_get_attribute_1i(0, "no_such_attribute", &value));
    EXPECT_EQ(5, value) << "an unknown name writes nothing";
    EXPECT_EQ(0, ksl_cuda_device_get_attribute_1i(0, nullptr, &value));
    EXPECT_EQ(0, ksl_cuda_device_get_total_memory(3, nullptr)) << "no record";
}

TEST_F(ComputeTest, ModulesListTheirNamesInRegistrationOrder) {
    // Each count is one above the module's number of functions, 6 and 9, so adding a function
    // means changing both this count and the listing check below.
    EXPECT_EQ(7u, ksl::LuaLibKslOpenCL::_num_lua_funcs); // with the terminating entry
    EXPECT_EQ(10u, ksl::LuaLibKslCUDA::_num_lua_funcs);
    // The order matters here: get_num_platforms stands before get_num_devices, so a list sorted by
    // name would fail.
    EXPECT_EQ(
        (std::vector<std::string>{"kz_opencl.get_device_compute_units_info", "kz_opencl.get_device_info",
                                  "kz_opencl.get_device_type", "kz_opencl.get_num_platforms",
                                  "kz_opencl.get_num_devices", "kz_opencl.get_platform_info"}),
        kstest::module_listing(log, "opencl"));
    EXPECT_EQ(9u, kstest::module_listing(log, "cuda").size());
}

TEST_F(ComputeTest, HostileArgumentsReachTheLoadedPluginsWithoutHarm) {
    // Both fakes must be in place before the sweeps; otherwise the calls would take the path
    // without plug-ins, which has its own test above.
    ASSERT_NE(nullptr, load_opencl());
    ASSERT_NE(nullptr, load_cuda());
    EXPECT_EQ("", hostile_sweep("opencl"));
    EXPECT_EQ("", hostile_sweep("cuda"));
}

} // namespace
