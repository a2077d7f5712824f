// Hardware-data submission against a loopback HTTP server: the form as the server reads it, the
// bracketed replies (number, message, page token) and their pages, failures reported as failures,
// no request without a configured server, and no password over plain HTTP.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "plugin_fake_harness.h"
#include "fake_gpumon.h"
#include "api/utils/gpudb_submit.h"
#include "api/common/ksl_api_plugins.h"

#include "base/ksc_utils.h"
#include "gpu/ksc_plugin_interfaces.h"
#include "kernel/ksc_kernel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Answers one request with a fixed reply and keeps what it received.
class LoopbackServer {
public:
    // Port 0 in the zeroed address lets the system pick a free port, and getsockname reads it back
    // for url(). The socket is listening before the thread starts, so a client may connect as soon
    // as the constructor returns, even if serve() has not reached accept yet.
    explicit LoopbackServer(std::string reply) : reply_(std::move(reply)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        listen(listener_, 1);
        thread_ = std::thread([this] { serve(); });
    }
    // The thread uses the listener, so it is joined before the socket is closed. The join also
    // ends when no client came, because serve() gives up after its poll timeout.
    ~LoopbackServer() {
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    // The scheme changes only the text of the address: asked for "https", the server still speaks
    // plain HTTP on the same port.
    std::string url(const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
    }
    // After the exchange (waits for it).
    const std::string& request() {
        // The thread writes request_ without a lock, so the join is what makes reading it valid. A
        // second call finds the thread no longer joinable and returns the same text at once.
        if (thread_.joinable()) thread_.join();
        return request_;
    }
    // Everything after the first blank line, whose four bytes "\r\n\r\n" are skipped. The result
    // is empty when the headers never ended or no request came.
    std::string body() {
        const std::string& all = request();
        const size_t end = all.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : all.substr(end + 4);
    }

private:
    void serve() {
        pollfd waiting = {listener_, POLLIN, 0};
        // With no connection within 3 seconds the thread ends and request_ stays empty, which is
        // how tests see that nothing was sent. Such a check therefore costs the full wait.
        if (poll(&waiting, 1, 3000) != 1) return;
        const int peer = accept(listener_, nullptr, nullptr);
        if (peer < 0) return;
        char buffer[4096];
        for (;;) {
            pollfd p = {peer, POLLIN, 0};
            // A peer that sends no readable Content-Length, such as one starting a TLS handshake,
            // never makes complete() true. After 1.5 seconds of silence the loop ends and the
            // fixed reply goes out anyway.
            if (poll(&p, 1, 1500) != 1) break;
            const ssize_t n = recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request_.append(buffer, size_t(n));
            if (complete()) break;
        }
        // MSG_NOSIGNAL turns a write to a peer that has already hung up into an error return; a
        // SIGPIPE would end the whole test process.
        send(peer, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        close(peer);
    }
    // The number is read only once the header end has arrived, so it cannot be cut off between two
    // recv calls.
    bool complete() const {
        const size_t end = request_.find("\r\n\r\n");
        const size_t length = request_.find("Content-Length: ");
        if (end == std::string::npos || length == std::string::npos) return false;
        // 16 is the length of "Content-Length: " and 4 that of the blank line; stoul stops at the
        // "\r" after the digits. With the header end at offset 100 and a length of 20, the request
        // is complete from 124 bytes on.
        return request_.size() - end - 4 >= std::stoul(request_.substr(length + 16));
    }

    std::string reply_;
    std::string request_;
    int listener_ = -1;
    unsigned short port_ = 0;
    std::thread thread_;
};

// A stand-in desktop opener first on PATH that writes its arguments to a file.
class RecordingOpener {
public:
    RecordingOpener() {
        const std::string opener = dir_.file("xdg-open");
        FILE* script = fopen(opener.c_str(), "w");
        fprintf(script, "#!/bin/sh\nprintf '%%s|' \"$@\" > \"%s.tmp\" && mv \"%s.tmp\" \"%s\"\n",
                args().c_str(), args().c_str(), args().c_str());
        fclose(script);
        chmod(opener.c_str(), 0755);
        const char* path = getenv("PATH");
        saved_ = path ? path : "";
        // The directory goes in front of the old PATH, so a search by name meets this script
        // before an installed xdg-open, while the sh and mv it needs are still found.
        setenv("PATH", (dir_.file("") + ":" + saved_).c_str(), 1);
    }
    ~RecordingOpener() { setenv("PATH", saved_.c_str(), 1); }
    // What the opener was given, "" when it did not run within `tries` hundredths of a second.
    std::string opened(int tries = 100) {
        for (int i = 0; i < tries; ++i) {
            if (FILE* f = fopen(args().c_str(), "r")) {
                char buffer[1024] = {};
                const size_t n = fread(buffer, 1, sizeof buffer - 1, f);
                fclose(f);
                // Removing the file makes each result count once: the next call waits for a new
                // run and does not return the earlier address again.
                remove(args().c_str());
                return std::string(buffer, n);
            }
            usleep(10000);
        }
        return "";
    }

private:
    std::string args() { return dir_.file("args"); }
    kstest::TempDir dir_;
    std::string saved_;
};

// The submit settings live in the global g_gpudb_data, which the ksl_utils_gpudb_set_ functions
// fill and the tests also edit directly. Each test starts from a default-constructed copy and puts
// the old one back afterwards, so no setting passes from one test to the next.
class GpuDbSubmitTest : public kstest::PluginFakeTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        saved = g_gpudb_data;
        g_gpudb_data = gpuDbData();
        // Keeps the tests from opening pages on the desktop. The test of the replies switches it
        // on again, after a RecordingOpener is in place.
        g_gpudb_data.open_score_page = false;
        // A submit file name has to be present, since an empty one makes the submission fail
        // before anything is sent.
        ksl_utils_gpudb_set_dunmora_submit_file_name("submit.php");
        memset(&record, 0, sizeof record);
        // Bus id 0 is a real value that the form carries, so the blank record uses -1 and a test
        // that wants the field sets it.
        record.bus_id = -1;
        strcpy(record.full_name, "Test GPU");
        monitor.answers["get_num_gpus"] = 1;
        // The callback hands out the address of the fixture's record, not a copy, so a test can
        // change fields after SetUp and the submission sees them. Any index but 0 gets null.
        monitor.on_get_gpu_data = [this](unsigned gpu) { return gpu == 0 ? &record : nullptr; };
        monitor.on_get_cpu_name = [] { return "Test CPU"; };
        monitor.on_get_opengl_version = [] { return "4.5 Mesa"; };
        monitor.on_get_opengl_renderer = [] { return "llvmpipe"; };
        monitor.on_get_opengl_vendor = [] { return "Mesa"; };
    }
    void TearDown() override {
        g_gpudb_data = saved;
        PluginFakeTest::TearDown();
    }

    // The fake filed as the GPU-monitoring plug-in, answering as `monitor` does.
    FakeGpuMonitor* load_fake() {
        // Needed by tests that call ksl_utils_gpudb_submit, which looks up the plug-in itself;
        // GPU_DB_Submit takes the monitor as an argument and can do without this.
        register_fake("GpuMonitor", "plugin_ksc_fakegpumon_x32.so");
        FakeGpuMonitor* fake = kstest::fake<FakeGpuMonitor>(ksl_gpumon_get_plugin());
        if (!fake) return nullptr;
        // The answers and callbacks are taken over as they stand now, so monitor has to be set up
        // before load_fake(). The copied GPU callback still points at the fixture's record, while
        // calls are recorded in the loaded fake and not in monitor.
        fake->answers = monitor.answers;
        fake->on_get_gpu_data = monitor.on_get_gpu_data;
        fake->on_get_cpu_name = monitor.on_get_cpu_name;
        fake->on_get_opengl_version = monitor.on_get_opengl_version;
        fake->on_get_opengl_renderer = monitor.on_get_opengl_renderer;
        fake->on_get_opengl_vendor = monitor.on_get_opengl_vendor;
        return fake;
    }

    // Submits to a loopback server that answers `reply`; the server keeps the request.
    int submit(LoopbackServer& server) {
        // Sets the address in the same global that is then passed on. EXPECT is used because the
        // ASSERT macros return without a value and cannot stand in a function that returns int.
        EXPECT_EQ(1, ksl_utils_gpudb_set_server_url(server.url().c_str()));
        return GPU_DB_Submit(&monitor, nullptr, &g_gpudb_data);
    }

    // The length is taken from the body, so the client can tell where the reply ends: "[1]" is
    // announced as 3 bytes.
    static std::string http_ok(const std::string& body) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    gpuDbData saved;
    ksc::GpuDataRecord record;
    FakeGpuMonitor monitor;
};

// The first filter writes a space as "%20", the second as "_"; both drop leading spaces and
// characters such as "&", "=", "?" and the two bytes of a UTF-8 letter. The size includes the
// terminator: in 8 bytes "alpha_b" just fits with its 7 characters, whereas "alpha%20" would need
// 9, so the first filter stops after "alpha".
TEST(GpuDbFilter, KeepsTheFormCharactersAndSpacesAfterTheFirstKeptOne) {
    char out[256];
    const struct {
        const char* source;
        unsigned limit, size;
        const char* v1;
        const char* v2;
    } cases[] = {
        {"  alpha beta (gamma)!", 127, 256, "alpha%20beta%20(gamma)", "alpha_beta_(gamma)"},
        {"", 127, 256, "NULL", "NULL"},
        {"a&b=c?d\xc3\xa9@e/f.g:h|i_j-k", 127, 256, "abcd@e/f.g:h|i_j-k", "abcd@e/f.g:h|i_j-k"},
        {"alpha beta", 127, 8, "alpha", "alpha_b"}, // "%20" would not fit
        {"alpha beta", 3, 256, "alp", "alp"},
    };
    // Both filters share one buffer that is not cleared in between, so a result without its own
    // terminator would show the remains of an earlier, longer one.
    for (const auto& c : cases) {
        ksl::gpudb::filter_submit_data(c.source, c.limit, out, c.size);
        EXPECT_STREQ(c.v1, out) << c.source;
        ksl::gpudb::filter_submit_data_v2(c.source, c.limit, out, c.size);
        EXPECT_STREQ(c.v2, out) << c.source;
    }
}

TEST_F(GpuDbSubmitTest, NothingIsSentUntilAServerIsSet) {
    EXPECT_STREQ("", g_gpudb_data.server_url);
    EXPECT_EQ(0, GPU_DB_Submit(&monitor, nullptr, &g_gpudb_data));
    // The empty call list shows that the missing server is noticed before the plug-in is asked for
    // anything.
    EXPECT_TRUE(monitor.calls.empty());
    // Refused in turn: another scheme, an address with a query, a line break that would run into
    // the request headers, and null. The stored address stays empty through all four.
    EXPECT_EQ(0, ksl_utils_gpudb_set_server_url("ftp://127.0.0.1"));
    EXPECT_EQ(0, ksl_utils_gpudb_set_server_url("http://127.0.0.1/path?x"));
    EXPECT_EQ(0, ksl_utils_gpudb_set_server_url("http://host\r\nX: y"));
    EXPECT_EQ(0, ksl_utils_gpudb_set_server_url(nullptr));
    EXPECT_STREQ("", g_gpudb_data.server_url);
    // Without the GPU-monitoring plug-in (it is not loaded here) nothing is sent either.
    LoopbackServer server(http_ok("[1]"));
    ASSERT_EQ(1, ksl_utils_gpudb_set_server_url(server.url().c_str()));
    EXPECT_EQ(0, ksl_utils_gpudb_submit(nullptr));
    // An empty submit file name is refused with its message.
    ksl_utils_gpudb_set_dunmora_submit_file_name("");
    EXPECT_EQ(0, GPU_DB_Submit(&monitor, nullptr, &g_gpudb_data));
    EXPECT_TRUE(log.contains("Invalid submit filename on Dunmora server."));
    // request() waits until the server's timeout has passed, so the empty text covers both
    // submissions above and not just the moment of the check.
    EXPECT_EQ("", server.request());
}

TEST_F(GpuDbSubmitTest, TheFormCarriesTheMachineAsTheServerReadsIt) {
    record.bus_id = 0;
    record.cores = 2048;
    // A negative value counts as not known: the field is expected to be missing from the form, not
    // sent as -5.
    record.tdp = -5;
    record.temp_1 = 50; // not the score-time value, which is sent
    // Sent as 71: the fraction is cut off, not rounded to 72.
    record.temp_1_score = 71.9f;
    strcpy(record.mem_type, "GDDR6");
    LoopbackServer server(http_ok("[1234]"));
    EXPECT_EQ(1, submit(server));
    const std::string request = server.request();
    const std::string body = server.body();
    // The match has to be at offset 0 and reaches to the blank line, so an additional header or
    // another order fails. The announced length is checked against the body that really arrived.
    EXPECT_EQ(0u, request.find("POST /gpudb/submit.php HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: \r\n"
                               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n"))
        << request;
    // Application fields that were not set are sent as "NULL" and not left out.
    EXPECT_EQ(0u, body.find("app_name=NULL&app_vendor=NULL&benchmark_name=NULL&app_signature=0.0.0.0&"
                            "cpu_name=Test%20CPU&"))
        << body;
    const char* platform = sizeof(void*) == 8 ? "&platform=Linux64&" : "&platform=Linux32&";
    // The parts are looked for one by one, so fields between them may change freely. The "&" at
    // both ends of most parts stops a value from matching as the beginning of a longer one.
    for (const std::string& part :
         {std::string(platform), std::string("&num_gpus=1&gpu0_vendor_id=0&"),
          std::string("&gpu0_name=Test%20GPU&"), std::string("&gpu0_cores=2048&"),
          std::string("&gpu0_mem_type=GDDR6&"), std::string("&gpu0_bus_id=0&"),
          std::string("&gpu0_core_temp=71&"), std::string("&gpu0_graphics_drivers=Linux"),
          std::string("&opengl_GL_VENDOR=Mesa&opengl_GL_RENDERER=llvmpipe&opengl_GL_VERSION=4.5%20Mesa&"),
          std::string(
              "&opengl_caps_GL_MAX_COMPUTE_WORK_GROUP_COUNT=0_0_0&opengl_caps_GL_MAX_COMPUTE_WORK_GROUP_SIZE="
              "0_0_0&opengl_caps_GL_MAX_SAMPLES=0&")})
        EXPECT_NE(std::string::npos, body.find(part)) << part << " in " << body;
    EXPECT_EQ(std::string::npos, body.find("gpu0_tdp")) << body;
    EXPECT_EQ(std::string::npos, body.find("opencl_")) << body;
    EXPECT_EQ(55u, monitor.calls_of("get_opengl_capability").size());

    // The score record: the seven values, each byte scrambled with one constant, and their byte sum.
    const std::string text = "0_0_0_0_0_0_60000";
    const size_t bs = body.find("&bs=");
    ASSERT_NE(std::string::npos, bs);
    // Two hex digits stand for each character, so the 17 characters of the text take 34 digits.
    const std::string hex = body.substr(bs + 4, text.size() * 2);
    unsigned sum = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned scrambled = std::stoul(hex.substr(i * 2, 2), nullptr, 16);
        // The test does not spell out the constant. The first byte XORed with its plain character
        // gives it, and every other byte has to give the same value.
        EXPECT_EQ(std::stoul(hex.substr(0, 2), nullptr, 16) ^ unsigned(text[0]),
                  scrambled ^ unsigned(text[i]));
        sum += static_cast<unsigned char>(text[i]);
    }
    // The difference is 0 only if the checksum field follows the hex digits directly. The sum is
    // taken over the plain text: eleven characters "0" and "6" plus six "_" make 10 * 48 + 54 + 6
    // * 95 = 1104.
    EXPECT_EQ(0u, body.find("&cs=" + std::to_string(sum) + "&", bs + 4 + hex.size()) - (bs + 4 + hex.size()));
    EXPECT_TRUE(log.contains("GPU database submit ID: 1234"));
    EXPECT_TRUE(log.contains("GPU database submission OK."));
    // The form text built for the submission must not stay behind in the settings once the call
    // has returned.
    EXPECT_EQ(nullptr, g_gpudb_data.form_text);
}

TEST_F(GpuDbSubmitTest, NamesPasswordsAndPlaceholders) {
    // A screen name that is "anonymous" in any case is left out, and a password never goes over
    // plain HTTP.
    ksl_utils_gpudb_set_screen_name("AnOnYmOuS");
    snprintf(g_gpudb_data.submit_password, sizeof g_gpudb_data.submit_password, "secret");
    // A count of zero takes the placeholder path, so the form still says num_gpus=1 and describes
    // a GPU named NULLGPU.
    monitor.answers["get_num_gpus"] = 0;
    {
        LoopbackServer server(http_ok("[7]"));
        EXPECT_EQ(1, submit(server));
        const std::string body = server.body();
        EXPECT_EQ(std::string::npos, body.find("screen_name")) << body;
        EXPECT_EQ(std::string::npos, body.find("secret")) << body;
        // No GPU reported: one placeholder GPU.
        EXPECT_NE(std::string::npos,
                  body.find("&num_gpus=1&gpu0_graphics_drivers=Linux" + std::to_string(sizeof(void*) * 8) +
                            "%20|%20OpenGL%204.5%20Mesa&user_data=OpenGL%20GPU:%20llvmpipe&gpu0_name=NULLGPU&"
                            "gpu0_vendor_id=0&gpu0_device_id=0&gpu0_subvendor_id=0&gpu0_subdevice_id=0&"))
            << body;
        // Dropping the password does not fail the submission, which returned 1 above; the log line
        // is the only sign of it.
        EXPECT_TRUE(log.contains("the password is sent over https only"));
    }
    // Only the whole word is left out: a name that merely begins with "anonymous" is sent.
    ksl_utils_gpudb_set_screen_name("anonymous1");
    LoopbackServer server(http_ok("[7]"));
    EXPECT_EQ(1, submit(server));
    EXPECT_NE(std::string::npos, server.body().find("&screen_name=anonymous1&"));
}

// One platform with one GPU device; texts as the plug-in fills its 128-byte buffers.
class OneDeviceOpenCL : public ksc::OpenCLPlugin {
public:
    // The comma expression stores the count and then returns 1 for success; the other one-line
    // overrides work the same way.
    int get_num_platforms(unsigned* count) override { return *count = 1, 1; }
    int get_platform_info(unsigned, char* vendor, char* name, char* version) override {
        strcpy(vendor, "Vendor Inc.");
        strcpy(name, "Platform");
        strcpy(version, "OpenCL 3.0");
        return 1;
    }
    int get_num_devices(unsigned, unsigned* count) override { return *count = 1, 1; }
    int get_device_info(unsigned, unsigned, char* text, char* name, char* device_version,
                        char* driver_version) override {
        strcpy(text, "not sent");
        // The form filter drops the "&" and keeps both spaces around it, which is why the expected
        // text has "Device%20%20Co".
        strcpy(name, "Device & Co");
        strcpy(device_version, "OpenCL 1.2");
        strcpy(driver_version, "22.0");
        return 1;
    }
    int get_device_type(unsigned, unsigned, int* type) override { return *type = 1, 1; }
    int get_device_compute_units_info(unsigned, unsigned, unsigned* units, unsigned* clock,
                                      unsigned*) override {
        *units = 16;
        *clock = 1500;
        return 1;
    }
    unsigned get_device_num_extensions(unsigned, unsigned) override { return 2; }
    const char* get_device_extension(unsigned, unsigned, unsigned index) override {
        return index ? "cl_khr_fp64" : "cl_khr_icd";
    }
    // 4 << 20 bytes are expected as 4 in the form, so global memory is sent in megabytes. Local
    // memory, 64 << 10 bytes, is expected as 64 and so is sent in kilobytes.
    uint32_t get_device_global_mem_size(unsigned, unsigned) override { return 4u << 20; }
    uint32_t get_device_local_mem_size(unsigned, unsigned) override { return 64u << 10; }
    int get_device_image2d_max_size(unsigned, unsigned, unsigned* w, unsigned* h) override {
        *w = *h = 16384;
        return 1;
    }
    int get_device_image3d_max_size(unsigned, unsigned, unsigned* w, unsigned* h, unsigned* d) override {
        *w = *h = *d = 2048;
        return 1;
    }
    unsigned get_device_max_samplers(unsigned, unsigned) override { return 16; }
};

// A benchmark name is written in at most 126 characters: 31 letters each followed by a space give
// 127 once the spaces are "%20", and the last "%20" does not fit.
TEST_F(GpuDbSubmitTest, ABenchmarkNameIsCutToItsOutputSize) {
    std::string name;
    for (int i = 0; i < 31; ++i)
        name += "a ";
    name += " ";
    // 63 characters are the most the benchmark name field holds, so the setter stores the name
    // whole and the cut can only come from writing the form. The 31 pairs "a%20" take 124
    // characters; the extra space would make 127.
    ASSERT_EQ(63u, name.size());
    EXPECT_EQ(1, ksl_utils_gpudb_set_app_vendor(nullptr, nullptr, name.c_str()));
    monitor.answers["get_num_gpus"] = 0;
    LoopbackServer server(http_ok("[7]"));
    EXPECT_EQ(1, submit(server));
    std::string sent;
    for (int i = 0; i < 31; ++i)
        sent += "a%20";
    const std::string body = server.body();
    EXPECT_NE(std::string::npos, body.find("&benchmark_name=" + sent + "&")) << body;
}

TEST_F(GpuDbSubmitTest, TheOpenClPartListsPlatformsAndDevices) {
    monitor.answers["get_opengl_num_extensions"] = 2;
    // Each name is followed by a space, the last one too, hence the closing "%20" in the expected
    // list.
    monitor.on_get_opengl_extension = [](unsigned index) { return index ? "GL_B" : "GL_A"; };
    OneDeviceOpenCL opencl;
    LoopbackServer server(http_ok("[9]"));
    ASSERT_EQ(1, ksl_utils_gpudb_set_server_url(server.url().c_str()));
    EXPECT_EQ(1, GPU_DB_Submit(&monitor, &opencl, &g_gpudb_data));
    const std::string body = server.body();
    EXPECT_NE(std::string::npos, body.find("&opengl_num_extensions=2&opengl_GL_EXTENSIONS=GL_A%20GL_B%20&"))
        << body;
    const std::string expected =
        "&opencl_num_platforms=1&opencl_p0_CL_PLATFORM_NAME=Platform&opencl_p0_CL_PLATFORM_VENDOR=Vendor%"
        "20Inc."
        "&opencl_p0_CL_PLATFORM_VERSION=OpenCL%203.0&opencl_p0_num_devices=1&opencl_p0_d0_CL_DEVICE_NAME="
        "Device%20%20Co&opencl_p0_d0_CL_DEVICE_TYPE=GPU&opencl_p0_d0_CL_DRIVER_VERSION=22.0&"
        "opencl_p0_d0_CL_DEVICE_VERSION=OpenCL%201.2&opencl_p0_d0_CL_DEVICE_MAX_COMPUTE_UNITS=16&"
        "opencl_p0_d0_CL_DEVICE_MAX_CLOCK_FREQUENCY=1500&opencl_p0_d0_caps_CL_DEVICE_GLOBAL_MEM_SIZE=4&"
        "opencl_p0_d0_caps_CL_DEVICE_LOCAL_MEM_SIZE=64&opencl_p0_d0_caps_CL_DEVICE_IMAGE2D_MAX_WIDTH=16384&"
        "opencl_p0_d0_caps_CL_DEVICE_IMAGE2D_MAX_HEIGHT=16384&opencl_p0_d0_caps_CL_DEVICE_IMAGE3D_MAX_WIDTH="
        "2048&"
        "opencl_p0_d0_caps_CL_DEVICE_IMAGE3D_MAX_HEIGHT=2048&opencl_p0_d0_caps_CL_DEVICE_IMAGE3D_MAX_DEPTH="
        "2048&"
        "opencl_p0_d0_caps_CL_DEVICE_MAX_SAMPLERS=16&opencl_p0_d0_CL_EXTENSIONS=cl_khr_icd%20cl_khr_fp64%20";
    // The expected text must start exactly its own length before the end of the body, so the
    // OpenCL part is the last thing in the form.
    EXPECT_EQ(body.size() - expected.size(), body.find(expected)) << body;
    EXPECT_EQ(std::string::npos, body.find("not sent"));
}

TEST_F(GpuDbSubmitTest, SettersKeepTheirFieldsTerminated) {
    // Longer than every field it is written to. A setter cuts the text and still returns 1, and
    // the lengths below are each field's size less the terminator.
    const std::string long_text(400, 'x');
    EXPECT_EQ(1, ksl_utils_gpudb_set_screen_name(long_text.c_str()));
    EXPECT_EQ(31u, strlen(g_gpudb_data.screen_name));
    EXPECT_EQ(1, ksl_utils_gpudb_set_http_user_agent(long_text.c_str()));
    EXPECT_EQ(63u, strlen(g_gpudb_data.http_user_agent));
    EXPECT_EQ(1, ksl_utils_gpudb_set_failure_url(long_text.c_str()));
    EXPECT_EQ(255u, strlen(g_gpudb_data.failure_url));
    EXPECT_EQ(1, ksl_utils_gpudb_set_dunmora_submit_file_name(long_text.c_str()));
    EXPECT_EQ(127u, strlen(g_gpudb_data.submit_file_name));
    EXPECT_EQ(1, ksl_utils_gpudb_set_app_vendor("Vendor", nullptr, long_text.c_str()));
    EXPECT_STREQ("Vendor", g_gpudb_data.app_vendor);
    // A null argument leaves its field empty while the other two are still stored.
    EXPECT_STREQ("", g_gpudb_data.app_name);
    EXPECT_EQ(63u, strlen(g_gpudb_data.benchmark_name));
    EXPECT_EQ(0, ksl_utils_gpudb_set_screen_name(nullptr));
    EXPECT_EQ(1, ksl_utils_gpudb_set_score_data(1, 2, 3, 4, true, 5, 6));
    EXPECT_TRUE(g_gpudb_data.score.flag);
    EXPECT_EQ(6, g_gpudb_data.score.value_6);
    // A submit file name that would break the request line sends nothing.
    ksl_utils_gpudb_set_dunmora_submit_file_name("a b\r\nHost: elsewhere");
    LoopbackServer server(http_ok("[9]"));
    ASSERT_EQ(1, ksl_utils_gpudb_set_server_url(server.url().c_str()));
    EXPECT_EQ(0, GPU_DB_Submit(&monitor, nullptr, &g_gpudb_data));
    EXPECT_EQ("", server.request());
}

TEST_F(GpuDbSubmitTest, OverHttpsTheFormNeverTravelsInClear) {
    snprintf(g_gpudb_data.submit_password, sizeof g_gpudb_data.submit_password, "secret");
    LoopbackServer server(http_ok("[7]")); // plain HTTP: it cannot prove itself as a TLS peer
    ASSERT_EQ(1, ksl_utils_gpudb_set_server_url(server.url("https").c_str()));
    EXPECT_EQ(0, GPU_DB_Submit(&monitor, nullptr, &g_gpudb_data));
    // The client may have sent the opening bytes of a TLS handshake, so the request need not be
    // empty. What counts is that neither the password nor a form field can be read in it.
    EXPECT_EQ(std::string::npos, server.request().find("secret"));
    EXPECT_EQ(std::string::npos, server.request().find("cpu_name"));
}

TEST_F(GpuDbSubmitTest, RepliesDecideTheResultAndThePage) {
    ASSERT_NE(nullptr, load_fake());
    RecordingOpener opener;
    ksl_utils_gpudb_set_failure_url("http://127.0.0.1/failed");
    g_gpudb_data.open_score_page = true;
    const std::string long_value(255, '1');
    // Digits other than 0 lead to the score page, and a token with "&p=" does too, with "&" and
    // "=" escaped as %26 and %3D. "MSG=" fills the message and opens no page. A token is taken
    // whole or refused: the one space in "[x&p=1 2]" is enough. The last case shows that a good
    // number does not count under an error status.
    const struct {
        std::string reply;
        int result;
        const char* message;
        std::string page; // after the server address
    } cases[] = {
        {http_ok("<p>[1234]</p>"), 1, "", "/gpudb/score.php?which=1234"},
        {http_ok("[x&p=7&q=a.b_c-d]"), 1, "", "/gpudb/score.php?which=x%26p%3D7%26q%3Da.b_c-d"},
        {http_ok("[MSG=Thanks, see you]"), 1, "Thanks, see you", ""},
        // Failures open the failure page.
        {http_ok("[x&p=1;touch /tmp/x]"), 0, "", "failed"},
        {http_ok("[x&p=1 2]"), 0, "", "failed"},
        {http_ok("[MSG=]"), 0, "", "failed"},
        {http_ok("[abc]"), 0, "", "failed"},
        {http_ok("[0]"), 0, "", "failed"},
        {http_ok("no brackets"), 0, "", "failed"},
        {http_ok("[" + long_value + "]"), 0, "", "failed"},
        {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 6\r\n\r\n[1234]", 0, "", "failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        LoopbackServer server(c.reply);
        ASSERT_EQ(1, ksl_utils_gpudb_set_server_url(server.url().c_str()));
        // The marker text shows whether the buffer was written: only a reply with a message may
        // replace it, and failures have to leave it alone.
        char message[256] = "untouched";
        EXPECT_EQ(c.result, ksl_utils_gpudb_submit(message));
        EXPECT_STREQ(c.message[0] ? c.message : "untouched", message);
        // The closing "|" comes from the opener's script. A score page is under this case's own
        // server, whose port differs from case to case, so the text is put together here and not
        // in the table.
        const std::string expected = c.page.empty()       ? ""
                                     : c.page == "failed" ? "http://127.0.0.1/failed|"
                                                          : server.url() + c.page + "|";
        // A page expected gets 30 s to be opened, which a loaded machine may take; none expected, a
        // second to show that none comes.
        EXPECT_EQ(expected, opener.opened(expected.empty() ? 100 : 3000));
    }
    EXPECT_TRUE(log.contains("Submission to GPU database failed - unknown error."));
}

} // namespace
