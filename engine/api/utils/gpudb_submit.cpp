/*
 * Gathers what the monitor and OpenCL plugins know of the machine, writes it with an optional
 * benchmark score as one URL-encoded form, posts that to a configured server and acts on the
 * bracketed answer. Setters fill one process-wide record; a submission then clears the last
 * answer, builds the form text in that record, posts it, parses the reply back into the record and
 * frees the form. Text from outside passes through a character filter on its way into the form,
 * since the form itself escapes nothing. The https path goes through curl, the http path through a
 * hand-built request on a socket, and both end in the same reply parser.
 */
#include "api/utils/gpudb_submit.h"

#include "api/common/ksl_api_plugin_calls.h"
#include "api/common/ksl_api_plugins.h"
#include "ksl_utils.h"

#include "base/ksc_log.h"
#include "gpu/ksc_plugin_interfaces.h"
#include "api/plugins/iface/ksc_gpumon_plugin.h"
#include "kernel/ksc_utils_desktop.h"
#include "periphery/ksc_utils_socket.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

// The setters write this record and ksl_utils_gpudb_submit reads and changes it, with no lock, so
// those calls must not overlap between threads.
gpuDbData g_gpudb_data;

namespace {

// Size of the form buffer, terminator included, so the text itself reaches at most 32767
// characters.
constexpr unsigned kFormBytes = 32768;
// Bounds headers and form together on the plain HTTP path, which leaves the form a little less
// room there than kFormBytes.
constexpr unsigned kRequestBytes = 32768;
// One byte of this is held back in each read, so the zeroed reply buffer stays a terminated
// string.
constexpr unsigned kReplyBytes = 16384;
// Limit for one joined extension list, terminator included; it is half the form, so a single list
// cannot use up the whole buffer.
constexpr unsigned kExtensionBytes = 16384;
constexpr const char* kPath = "/gpudb/";
constexpr const char* kTestPath = "/gpudb_test/";
// Shared with the submission server.
constexpr unsigned char kScoreScramble = 0x5A;
constexpr int kReceiveTimeoutSeconds = 5;

// N is deduced from the array, so the text is cut at whichever is smaller, the field or max_chars.
// The + 1 is there because snprintf counts the terminator: a limit of 127 keeps 127 characters if
// the field has 128 bytes. Passing the text through "%s" keeps percent signs in it from being read
// as a format.
template <std::size_t N> void set_text(char (&field)[N], const char* text, std::size_t max_chars) {
    snprintf(field, std::min(N, max_chars + 1), "%s", text);
}

ksc::LogMgr* logger() {
    return ksc::LogMgr::get();
}

// ---- The form ----

// Appends to a fixed buffer; a piece that would not fit is left out whole.
class Form {
public:
    // Starts at the end of the text already in the buffer, so the buffer must hold a terminated
    // string. An empty one gives length 0, which is also how pair knows to leave out the first
    // "&".
    Form(char* buffer, std::size_t size) : buffer_(buffer), size_(size), length_(strlen(buffer)) {}

    // With 32768 bytes and 32760 used, a piece of 7 fits exactly with its terminator and a piece
    // of 8 is dropped. A drop sets full_ for good, yet a shorter piece may still be added
    // afterwards.
    void append(const char* text) {
        const std::size_t n = strlen(text);
        if (length_ + n + 1 > size_) {
            full_ = true;
            return;
        }
        // Copying n + 1 bytes brings the terminator along, so the buffer is a valid string after
        // each append.
        memcpy(buffer_ + length_, text, n + 1);
        length_ += n;
    }
    // "key=value", after "&" unless it is the first pair.
    void pair(const char* key, const char* value) {
        // The pair is joined before it is appended so that key and value go in together or not at
        // all. Nothing is escaped here: a "&" inside a value would start a new pair, which is why
        // callers filter free text first.
        std::string text = length_ ? "&" : "";
        text += key;
        text += "=";
        text += value;
        append(text.c_str());
    }
    // The format is argument 3 and not 2 in the attribute because the hidden this pointer counts
    // as the first.
    void pairf(const char* key, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        // A formatted value is cut at 511 characters; longer values have to go through pair.
        char value[512];
        va_list args;
        va_start(args, format);
        vsnprintf(value, sizeof value, format, args);
        va_end(args);
        pair(key, value);
    }
    // Lets the loops over cards, platforms and extensions stop early once something has been
    // dropped.
    bool full() const { return full_; }

private:
    char* buffer_;
    std::size_t size_;
    std::size_t length_;
    bool full_ = false;
};

// The test for c < 128 comes first because isalnum depends on the locale and could accept high
// bytes; the bytes of non-ASCII UTF-8 characters are thus dropped. strchr would also match a zero
// byte, but filter ends its loop before passing one.
bool kept(unsigned char c) {
    return (c < 128 && std::isalnum(c)) || strchr("()@/.:|_-", c) != nullptr;
}

// Copies kept characters, swaps spaces after the first kept character for `space`, and drops the
// rest. With "%20", the text "  RTX 40&" becomes "RTX%2040"; a trailing space is converted too.
// Null or empty input gives "NULL", while input with no kept character gives an empty string.
void filter(const char* source, unsigned limit, char* output, unsigned size, const char* space) {
    if (!output || size == 0) return;
    memset(output, 0, size);
    if (!source || !*source) {
        snprintf(output, size, "NULL");
        return;
    }
    const std::size_t space_length = strlen(space);
    std::size_t n = 0;
    bool started = false;
    // The limit counts characters read, including those dropped, not characters written.
    for (unsigned i = 0; i < limit && source[i]; ++i) {
        const unsigned char c = static_cast<unsigned char>(source[i]);
        if (c == ' ') {
            if (!started) continue;
            // The replacement goes in whole or the loop ends, so the output cannot finish on half
            // an escape such as "%2".
            if (n + space_length > size - 1) break;
            memcpy(output + n, space, space_length);
            n += space_length;
        } else if (kept(c)) {
            started = true;
            if (n + 1 > size - 1) break;
            output[n++] = static_cast<char>(c);
        }
    }
    output[n] = '\0';
}

// The filtered text with the usual limits: 127 characters read, an output of 255 bytes (254
// characters and the terminator).
std::string filtered(const char* source, unsigned limit = 127, unsigned size = 255) {
    std::string out(size, '\0');
    ksl::gpudb::filter_submit_data(source, limit, &out[0], size);
    // Cuts the string at its terminator; without this the zero padding would count as part of the
    // text.
    out.resize(strlen(out.c_str()));
    return out;
}

// Here a space turns into one "_", so the output is no longer than the 127 characters read and the
// 255 bytes are enough.
std::string filtered_v2(const char* source) {
    char out[256];
    ksl::gpudb::filter_submit_data_v2(source, 127, out, 255);
    return out;
}

// Stops at the end of the array, so a field filled to its last byte without a terminator is still
// read within bounds.
template <std::size_t N> std::string field_text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// Cuts the result at 1023 characters. The arguments go straight to snprintf, so strings must be
// passed as C pointers and must not be null.
template <typename... A> std::string format(const char* fmt, A... args) {
    char text[1024];
    snprintf(text, sizeof text, fmt, args...);
    return text;
}

// For strings handed to "%s", where a null pointer is undefined behaviour.
const char* or_empty(const char* text) {
    return text ? text : "";
}

// Joins the seven values with "_", then sends each byte XORed with kScoreScramble as two hex
// digits (bs) and the plain sum of the unscrambled bytes (cs). The default score gives
// "0_0_0_0_0_0_60000": "0" is 0x30 and becomes 6A, "_" is 0x5F and becomes 05, so bs starts
// 6A056A05 and cs is 1104. The order of the values is part of the format.
void forge_score(Form& form, const gpuDbScore& score) {
    char text[160];
    snprintf(text, sizeof text, "%d_%d_%d_%d_%d_%d_%d", score.value_1, score.value_2, score.value_3,
             score.value_4, score.flag ? 1 : 0, score.value_5, score.value_6);
    unsigned long sum = 0;
    std::string bs;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        sum = (sum + c) & 0xFFFFFFFFul;
        bs += format("%02X", static_cast<unsigned>(c ^ kScoreScramble));
    }
    form.pair("bs", bs.c_str());
    form.pairf("cs", "%lu", sum);
}

// Writes the pairs of card i under keys such as "gpu0_name". A card without a record adds nothing,
// although num_gpus has already counted it. Most readings are sent only when positive, so a
// missing key means the record had no usable value.
void forge_gpu(Form& form, ksc::GpuMonitor* monitor, const gpuDbData& data, unsigned long i) {
    const ksc::GpuDataRecord* r = monitor->get_gpu_data(static_cast<unsigned>(i));
    if (!r) return;
    auto key = [i](const char* name) { return format("gpu%lu_%s", i, name); };
    form.pairf(key("vendor_id").c_str(), "%lu", static_cast<unsigned long>(r->vendor_id));
    form.pairf(key("device_id").c_str(), "%lu", static_cast<unsigned long>(r->device_id));
    form.pairf(key("subvendor_id").c_str(), "%lu", static_cast<unsigned long>(r->subvendor_id));
    form.pairf(key("subdevice_id").c_str(), "%lu", static_cast<unsigned long>(r->subdevice_id));
    const std::string full_name = field_text(r->full_name);
    // The record's own driver text wins. Otherwise a later card gets platform and card name, as in
    // "Linux64_Card_A_generic", and card 0 gets platform and OpenGL version. Both fallbacks need
    // platform_name, which the caller fills in before it comes here.
    if (r->driver_text[0])
        form.pair(key("graphics_drivers").c_str(), filtered(field_text(r->driver_text).c_str()).c_str());
    else if (i > 0)
        form.pair(
            key("graphics_drivers").c_str(),
            filtered_v2(format("%s %s generic", data.platform_name, full_name.c_str()).c_str()).c_str());
    else
        form.pair(key("graphics_drivers").c_str(),
                  filtered_v2(
                      format("%s GL %s", data.platform_name, or_empty(monitor->get_opengl_version())).c_str())
                      .c_str());
    // Cuts towards zero: 45.7 goes out as 45, and 0.4 passes a "> 0" test yet goes out as 0.
    auto whole = [](float v) { return static_cast<int>(v); };
    // The target alone decides whether all four power values are sent.
    if (r->power_target_percent > 0) {
        form.pairf(key("nv_power_target_percent").c_str(), "%d", whole(r->power_target_percent));
        form.pairf(key("nv_power_target_min_percent").c_str(), "%d", whole(r->power_min_percent));
        form.pairf(key("nv_power_target_max_percent").c_str(), "%d", whole(r->power_max_percent));
        form.pairf(key("nv_power_target_default_percent").c_str(), "%d", whole(r->power_default_percent));
    }
    std::string name = filtered(full_name.c_str());
    // filtered turns an empty name into "NULL", so emptiness has to be tested on the raw text.
    // Card 0 falls back on the OpenGL renderer and the platform, for example "Mesa%20|%20Linux64".
    if (full_name.empty())
        name = i > 0
                   ? "no_name"
                   : filtered(format("%s | %s", or_empty(monitor->get_opengl_renderer()), data.platform_name)
                                  .c_str());
    form.pair(key("name").c_str(), name.c_str());
    if (r->codename[0]) form.pair(key("codename").c_str(), filtered(field_text(r->codename).c_str()).c_str());
    const struct {
        const char* name;
        long long value;
    } counts[] = {{"cores", r->cores}, {"tmus", r->tmus}, {"rops", r->rops}, {"tdp", r->tdp}};
    for (const auto& count : counts)
        if (count.value > 0) form.pairf(key(count.name).c_str(), "%d", static_cast<int>(count.value));
    // The alternative size is used only when the main one is 0; with both at 0 the key is left
    // out.
    const unsigned mem_size = r->mem_size ? r->mem_size : r->mem_size_alt;
    if (mem_size) form.pairf(key("mem_size").c_str(), "%lu", static_cast<unsigned long>(mem_size));
    const std::string bios =
        r->bios_version[0] ? field_text(r->bios_version) : field_text(r->bios_version_alt);
    if (!bios.empty()) form.pair(key("bios").c_str(), filtered(bios.c_str()).c_str());
    if (r->mem_type[0]) form.pair(key("mem_type").c_str(), field_text(r->mem_type).c_str());
    if (r->mem_bus_width > 0) form.pairf(key("mem_bus_width").c_str(), "%d", r->mem_bus_width);
    if (r->bus_id >= 0) form.pairf(key("bus_id").c_str(), "%d", r->bus_id);
    // The alternative clock is sent under the base clock's key, so it must go out only if neither
    // base nor boost did. A card with a boost of 1800 and no base sends just the boost.
    bool clocks_sent = false;
    if (r->core_clock_base > 0) {
        form.pairf(key("core_clock_base_mhz").c_str(), "%d", whole(r->core_clock_base));
        clocks_sent = true;
    }
    if (r->core_clock_boost > 0) {
        form.pairf(key("core_clock_boost_mhz").c_str(), "%d", whole(r->core_clock_boost));
        clocks_sent = true;
    }
    if (!clocks_sent && r->core_clock_alt > 0)
        form.pairf(key("core_clock_base_mhz").c_str(), "%d", whole(r->core_clock_alt));
    // Volts to millivolts: 0.75 goes out as 750.
    if (r->core_voltage_volts > 0)
        form.pairf(key("core_voltage_mv").c_str(), "%d", whole(r->core_voltage_volts * 1000.0f));
    if (r->mem_clock_alt > 0) form.pairf(key("mem_clock_mhz").c_str(), "%d", whole(r->mem_clock_alt));
    // When a score goes along, temperatures, power and usage come from the record's separate score
    // fields instead of the ordinary ones; the fan readings have one source for both cases.
    const bool score = data.send_score;
    const struct {
        const char* name;
        float value;
    } sensors[] = {
        {"core_temp", score ? r->temp_1_score : r->temp_1},
        {"mem_temp", score ? r->temp_2_score : r->temp_2},
        {"vrm_temp", score ? r->temp_4_score : r->temp_4},
        {"nv_power_current_percent", score ? r->power_score_percent : r->power_current_percent},
        {"fan_speed_percent", r->fan_speed_percent},
        {"fan_speed_rpm", r->fan_speed_rpm},
        {"core_usage", score ? r->usage_1_score : r->usage_1},
        {"gpu_mem_usage", score ? r->usage_2_score : r->usage_2},
    };
    for (const auto& sensor : sensors)
        if (sensor.value > 0) form.pairf(key(sensor.name).c_str(), "%d", whole(sensor.value));
}

// The names serve both as lookup names and as the ends of the form keys. The first two have three
// components and are picked out by name in forge_opengl, so another such entry must be added to
// that test as well.
const char* const kCapabilities[] = {
    "GL_MAX_COMPUTE_WORK_GROUP_COUNT",
    "GL_MAX_COMPUTE_WORK_GROUP_SIZE",
    "GL_MAX_SAMPLES",
    "GL_MAX_VIEWPORT_DIMS",
    "GL_MAX_COLOR_ATTACHMENTS",
    "GL_MAX_DRAW_BUFFERS",
    "GL_MAX_TEXTURE_SIZE",
    "GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS",
    "GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS",
    "GL_MAX_ARRAY_TEXTURE_LAYERS",
    "GL_MAX_VERTEX_STREAMS",
    "GL_MAX_GEOMETRY_SHADER_INVOCATIONS",
    "GL_MAX_PATCH_VERTICES",
    "GL_MAX_TESS_GEN_LEVEL",
    "GL_MAX_TRANSFORM_FEEDBACK_BUFFERS",
    "GL_MAX_SUBROUTINES",
    "GL_MAX_FRAMEBUFFER_WIDTH",
    "GL_MAX_FRAMEBUFFER_HEIGHT",
    "GL_MAX_FRAMEBUFFER_LAYERS",
    "GL_MAX_FRAMEBUFFER_SAMPLES",
    "GL_MAX_WIDTH",
    "GL_MAX_HEIGHT",
    "GL_MAX_DEPTH",
    "GL_MAX_LAYERS",
    "GL_MAX_COMBINED_DIMENSIONS",
    "GL_MAX_VERTEX_ATTRIB_STRIDE",
    "GL_MAX_UNIFORM_BUFFER_BINDINGS",
    "GL_MAX_UNIFORM_BLOCK_SIZE",
    "GL_MAX_VERTEX_UNIFORM_BLOCKS",
    "GL_MAX_FRAGMENT_UNIFORM_BLOCKS",
    "GL_MAX_GEOMETRY_UNIFORM_BLOCKS",
    "GL_MAX_TESS_CONTROL_UNIFORM_BLOCKS",
    "GL_MAX_TESS_EVALUATION_UNIFORM_BLOCKS",
    "GL_MAX_COMPUTE_UNIFORM_BLOCKS",
    "GL_MAX_COMBINED_UNIFORM_BLOCKS",
    "GL_MAX_SHADER_STORAGE_BLOCK_SIZE",
    "GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS",
    "GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS",
    "GL_MAX_FRAGMENT_SHADER_STORAGE_BLOCKS",
    "GL_MAX_GEOMETRY_SHADER_STORAGE_BLOCKS",
    "GL_MAX_TESS_CONTROL_SHADER_STORAGE_BLOCKS",
    "GL_MAX_TESS_EVALUATION_SHADER_STORAGE_BLOCKS",
    "GL_MAX_COMPUTE_SHADER_STORAGE_BLOCKS",
    "GL_MAX_COMBINED_SHADER_STORAGE_BLOCKS",
    "GL_MAX_ATOMIC_COUNTER_BUFFER_SIZE",
    "GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS",
    "GL_MAX_COMBINED_ATOMIC_COUNTER_BUFFERS",
    "GL_MAX_VERTEX_ATOMIC_COUNTERS",
    "GL_MAX_FRAGMENT_ATOMIC_COUNTERS",
    "GL_MAX_GEOMETRY_ATOMIC_COUNTERS",
    "GL_MAX_TESS_CONTROL_ATOMIC_COUNTERS",
    "GL_MAX_TESS_EVALUATION_ATOMIC_COUNTERS",
    "GL_MAX_COMPUTE_ATOMIC_COUNTERS",
    "GL_MAX_CULL_DISTANCES",
    "GL_MAX_COMBINED_CLIP_AND_CULL_DISTANCES",
};
// Adding or removing a name means changing this number too.
static_assert(sizeof kCapabilities / sizeof kCapabilities[0] == 55, "55 capabilities");

// Vendor, renderer or version strings that are null or empty go out as "NULL", because filtered
// supplies that text.
void forge_opengl(Form& form, ksc::GpuMonitor* monitor) {
    form.pair("opengl_GL_VENDOR", filtered(monitor->get_opengl_vendor()).c_str());
    form.pair("opengl_GL_RENDERER", filtered(monitor->get_opengl_renderer()).c_str());
    form.pair("opengl_GL_VERSION", filtered(monitor->get_opengl_version()).c_str());
    int triple[3] = {0, 0, 0};
    int single = 0;
    for (const char* name : kCapabilities) {
        const std::string key = std::string("opengl_caps_") + name;
        if (strcmp(name, "GL_MAX_COMPUTE_WORK_GROUP_COUNT") == 0 ||
            strcmp(name, "GL_MAX_COMPUTE_WORK_GROUP_SIZE") == 0) {
            monitor->get_opengl_capability(name, &triple[0], &triple[1], &triple[2], 0);
            form.pairf(key.c_str(), "%d_%d_%d", triple[0], triple[1], triple[2]);
        } else {
            monitor->get_opengl_capability(name, &single, nullptr, nullptr, 0);
            form.pairf(key.c_str(), "%d", single);
        }
    }
    const unsigned count = monitor->get_opengl_num_extensions();
    // With no extensions, neither the count nor the list is sent.
    if (count == 0) return;
    form.pairf("opengl_num_extensions", "%u", count);
    std::string list;
    for (unsigned i = 0; i < count && !form.full(); ++i) {
        const char* name = monitor->get_opengl_extension(i);
        if (!name) continue;
        const std::size_t n = strnlen(name, kExtensionBytes);
        // The 3 is for the "%20" separator and the 1 for the terminator. The list ends at the
        // first name that would go over, so it holds whole names only, while opengl_num_extensions
        // still gives the full count.
        if (list.size() + n + 3 + 1 > kExtensionBytes) break;
        list.append(name, n);
        list += "%20";
    }
    form.pair("opengl_GL_EXTENSIONS", list.c_str());
}

// Writes each platform under "opencl_p0_..." and its devices under "opencl_p0_d0_...", using the
// plugin's own indexes. Both loops stop once the form has dropped a piece.
void forge_opencl(Form& form, ksc::OpenCLPlugin* cl) {
    unsigned platforms = 0;
    cl->get_num_platforms(&platforms);
    form.pairf("opencl_num_platforms", "%u", platforms);
    for (unsigned long p = 0; p < platforms && !form.full(); ++p) {
        // Zeroed, so a text the plugin leaves unset reads as empty and is sent as "NULL".
        char vendor[128] = {}, name[128] = {}, version[128] = {};
        cl->get_platform_info(static_cast<unsigned>(p), vendor, name, version);
        form.pair(format("opencl_p%lu_CL_PLATFORM_NAME", p).c_str(),
                  filtered(field_text(name).c_str()).c_str());
        form.pair(format("opencl_p%lu_CL_PLATFORM_VENDOR", p).c_str(),
                  filtered(field_text(vendor).c_str()).c_str());
        form.pair(format("opencl_p%lu_CL_PLATFORM_VERSION", p).c_str(),
                  filtered(field_text(version).c_str()).c_str());
        unsigned devices = 0;
        cl->get_num_devices(static_cast<unsigned>(p), &devices);
        form.pairf(format("opencl_p%lu_num_devices", p).c_str(), "%lu", static_cast<unsigned long>(devices));
        for (unsigned long d = 0; d < devices && !form.full(); ++d) {
            const unsigned pi = static_cast<unsigned>(p), di = static_cast<unsigned>(d);
            auto key = [p, d](const char* name) { return format("opencl_p%lu_d%lu_%s", p, d, name); };
            // The call fills four texts in this order; the first is received but not sent.
            char first[128] = {}, device_name[128] = {}, device_version[128] = {}, driver_version[128] = {};
            cl->get_device_info(pi, di, first, device_name, device_version, driver_version);
            form.pair(key("CL_DEVICE_NAME").c_str(), filtered(field_text(device_name).c_str()).c_str());
            int type = 0;
            cl->get_device_type(pi, di, &type);
            // A type other than 1 or 2 is sent as an empty value, so the key is still there.
            form.pair(key("CL_DEVICE_TYPE").c_str(), type == 2 ? "CPU" : type == 1 ? "GPU" : "");
            form.pair(key("CL_DRIVER_VERSION").c_str(), filtered(field_text(driver_version).c_str()).c_str());
            form.pair(key("CL_DEVICE_VERSION").c_str(), filtered(field_text(device_version).c_str()).c_str());
            unsigned units = 0, clock = 0, third = 0;
            cl->get_device_compute_units_info(pi, di, &units, &clock, &third);
            form.pairf(key("CL_DEVICE_MAX_COMPUTE_UNITS").c_str(), "%d", static_cast<int>(units));
            form.pairf(key("CL_DEVICE_MAX_CLOCK_FREQUENCY").c_str(), "%d", static_cast<int>(clock));
            // The shift by 20 divides by 1048576, so 8589934592 goes out as 8192. Local memory
            // below is shifted by 10, so 32768 goes out as 32.
            form.pairf(key("caps_CL_DEVICE_GLOBAL_MEM_SIZE").c_str(), "%lu",
                       static_cast<unsigned long>(cl->get_device_global_mem_size(pi, di) >> 20));
            form.pairf(key("caps_CL_DEVICE_LOCAL_MEM_SIZE").c_str(), "%lu",
                       static_cast<unsigned long>(cl->get_device_local_mem_size(pi, di) >> 10));
            unsigned w2 = 0, h2 = 0, w3 = 0, h3 = 0, d3 = 0;
            cl->get_device_image2d_max_size(pi, di, &w2, &h2);
            cl->get_device_image3d_max_size(pi, di, &w3, &h3, &d3);
            form.pairf(key("caps_CL_DEVICE_IMAGE2D_MAX_WIDTH").c_str(), "%lu",
                       static_cast<unsigned long>(w2));
            form.pairf(key("caps_CL_DEVICE_IMAGE2D_MAX_HEIGHT").c_str(), "%lu",
                       static_cast<unsigned long>(h2));
            form.pairf(key("caps_CL_DEVICE_IMAGE3D_MAX_WIDTH").c_str(), "%lu",
                       static_cast<unsigned long>(w3));
            form.pairf(key("caps_CL_DEVICE_IMAGE3D_MAX_HEIGHT").c_str(), "%lu",
                       static_cast<unsigned long>(h3));
            form.pairf(key("caps_CL_DEVICE_IMAGE3D_MAX_DEPTH").c_str(), "%lu",
                       static_cast<unsigned long>(d3));
            form.pairf(key("caps_CL_DEVICE_MAX_SAMPLERS").c_str(), "%lu",
                       static_cast<unsigned long>(cl->get_device_max_samplers(pi, di)));
            const unsigned extensions = cl->get_device_num_extensions(pi, di);
            // The extension list is the last thing written for a device, so moving on here skips
            // nothing else.
            if (extensions == 0) continue;
            std::string list;
            for (unsigned e = 0; e < extensions; ++e) {
                const char* ext = cl->get_device_extension(pi, di, e);
                if (!ext) continue;
                const std::size_t n = strnlen(ext, kExtensionBytes);
                if (list.size() + n + 3 + 1 > kExtensionBytes) break;
                list.append(ext, n);
                list += "%20";
            }
            form.pair(key("CL_EXTENSIONS").c_str(), list.c_str());
        }
    }
}

// ---- The exchange ----

struct Server {
    // These defaults describe plain HTTP; parse_server changes the flag and the port together for
    // https.
    bool https = false;
    std::string host;
    unsigned short port = 80;
};

// "http://host[:port]" or "https://host[:port]" with a host of letters, digits, dots and dashes.
bool parse_server(const char* url, Server* out) {
    // Parsing fills a local copy that is handed over only on success, so *out is untouched after a
    // failure. out may be null when only the check is wanted, as in the URL setter.
    Server server;
    const char* rest = nullptr;
    if (strncmp(url, "http://", 7) == 0) {
        rest = url + 7;
    } else if (strncmp(url, "https://", 8) == 0) {
        rest = url + 8;
        server.https = true;
        server.port = 443;
    } else {
        return false;
    }
    std::size_t n = 0;
    while (rest[n] && (std::isalnum(static_cast<unsigned char>(rest[n])) || rest[n] == '.' || rest[n] == '-'))
        ++n;
    if (n == 0) return false;
    server.host.assign(rest, n);
    rest += n;
    if (*rest == ':') {
        ++rest;
        unsigned long port = 0;
        std::size_t digits = 0;
        // Six digits at most keep the number from overflowing. A seventh digit stays in the text
        // and fails the end test below, and 99999 fails the range test.
        while (std::isdigit(static_cast<unsigned char>(rest[digits])) && digits < 6)
            port = port * 10 + static_cast<unsigned long>(rest[digits++] - '0');
        if (digits == 0 || port == 0 || port > 65535) return false;
        server.port = static_cast<unsigned short>(port);
        rest += digits;
    }
    // One closing slash is accepted; anything after it, such as a path or a query, makes the URL
    // invalid.
    if (*rest == '/') ++rest;
    if (*rest) return false;
    if (out) *out = server;
    return true;
}

// Drops closing slashes because the paths added to it begin with one.
std::string root_url(const gpuDbData& data) {
    std::string url = data.server_url;
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

// Ends in a slash, so a file name or "score.php" can be added directly.
std::string base_url(const gpuDbData& data) {
    return root_url(data) + (data.use_test_db ? kTestPath : kPath);
}

// Texts that go into the request line or a header: no line breaks, and no spaces in the path.
bool request_safe(const char* text, bool in_path) {
    // A line break would end the header line early and let the rest count as further headers. A
    // space would split the request line, and "?" or "#" would end the path.
    for (const char* p = text; *p; ++p)
        if (*p == '\r' || *p == '\n' || (in_path && (*p == ' ' || *p == '?' || *p == '#'))) return false;
    return true;
}

// The raw reply of a plain HTTP post; 0 bytes when the exchange failed.
unsigned post_plain(const Server& server, const char* request, unsigned length, char* reply) {
    // Each way out after start has to reach stop, and a created socket has to be killed before
    // that. The reply buffer must hold kReplyBytes zeroed bytes.
    ksc::SocketCore sockets;
    sockets.start();
    ksc::Socket* socket = sockets.create_socket(ksc::SOCKET_TYPE_STREAM, ksc::SOCKET_PROTOCOL_TCP);
    if (!socket) {
        sockets.stop();
        return 0;
    }
    unsigned received = 0;
    if (sockets.connect_socket(socket, server.host.c_str(), server.port)) {
        // A silent server cannot hold the caller for good.
        timeval timeout = {kReceiveTimeoutSeconds, 0};
        setsockopt(socket->sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        const int sent = sockets.send_socket(
            socket, reinterpret_cast<unsigned char*>(const_cast<char*>(request)), int(length));
        // The reply is taken with a single receive call, so this pause gives more of the answer
        // time to arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // A request sent only in part counts as failed and no reply is read, so the result stays
        // 0.
        if (sent == int(length)) {
            const int n =
                sockets.receive_socket(socket, reinterpret_cast<unsigned char*>(reply), int(kReplyBytes - 1));
            received = n > 0 ? unsigned(n) : 0;
        }
    }
    sockets.kill_socket(socket);
    sockets.stop();
    return received;
}

// A plain reply that carries an HTTP status must carry a 2xx one.
bool status_ok(const char* reply) {
    // Text without a status line passes, since a reply may be the body alone. "HTTP/1.1 302 Found"
    // gives 302 and fails, and a status line without a space fails as well.
    if (strncmp(reply, "HTTP/", 5) != 0) return true;
    const char* space = strchr(reply, ' ');
    if (!space) return false;
    const int code = atoi(space + 1);
    return code >= 200 && code < 300;
}

// Accepts ASCII letters, digits and "&=._-" only, because the token later becomes part of a page
// address.
bool token_safe(const char* token) {
    for (const char* p = token; *p; ++p)
        if (!(std::isalnum(static_cast<unsigned char>(*p)) && static_cast<unsigned char>(*p) < 128) &&
            !strchr("&=._-", *p))
            return false;
    return true;
}

// The bracketed value of the reply: message, token or number.
int read_reply(gpuDbData* data, const char* reply) {
    // Takes the text between the first "[" and the next "]". "[MSG=busy]" stores "busy" and gives
    // -1, "[12&p=3]" stores the token and gives 0, and "[4711]" gives 4711. Without a closed pair
    // of brackets the result is -1; text that does not start with a digit gives 0, which the
    // caller treats as a failure when no token was stored.
    const char* open = strchr(reply, '[');
    const char* close = open ? strchr(open + 1, ']') : nullptr;
    if (!close) return -1;
    const std::string value(open + 1, close);
    if (value.size() >= 255) return -1;
    if (value.size() > 4 && value.compare(0, 4, "MSG=") == 0) {
        set_text(data->server_message, value.c_str() + 4, 251);
        return -1;
    }
    if (value.find("&p") != std::string::npos) {
        if (!token_safe(value.c_str())) {
            logger()->trace_warning(
                "GPU database submission: the server's page token holds characters a token "
                "does not have - refused.");
            return -1;
        }
        set_text(data->reply_token, value.c_str(), 127);
        return 0;
    }
    long number = 0;
    for (const char* p = value.c_str(); std::isdigit(static_cast<unsigned char>(*p)) && number < 1000000000L;
         ++p)
        number = number * 10 + (*p - '0');
    return static_cast<int>(number);
}

// Keeps a token in one query parameter: "12&p=3" becomes "12%26p%3D3", where a bare "&" would
// begin a second parameter.
std::string percent_encoded(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if ((c < 128 && std::isalnum(c)) || c == '.' || c == '_' || c == '-')
            out += static_cast<char>(c);
        else
            out += format("%%%02X", static_cast<unsigned>(c));
    }
    return out;
}

void open_page(const gpuDbData& data, const std::string& page) {
    if (data.open_score_page && !page.empty()) ksl::Utils::open_url(page.c_str());
}

} // namespace

// form_text must start as null because building a form first deletes the old one. The empty server
// address makes GPU_DB_Submit refuse until one is set.
gpuDbData::gpuDbData()
    : form_text(nullptr), submit_file_name{}, http_user_agent{}, app_vendor{}, app_name{}, platform_name{},
      benchmark_name{}, app_version{0, 0, 0, 0}, failure_url{}, screen_name{}, submit_password{},
      reply_token{}, server_message{}, use_test_db(false), open_score_page(true),
      send_score(true), score{0, 0, 0, 0, false, 0, 60000}, server_url{} {}

// Has to run before each submission: the outcome is judged by these two texts, so an old token
// would pass for a new success.
void gpuDbData::clear_message_buffers() {
    reply_token[0] = '\0';
    server_message[0] = '\0';
}

namespace ksl::gpudb {

// output_size includes the terminator. A space takes three bytes here, so text with many spaces
// may be cut before source_limit is reached.
void filter_submit_data(const char* source, unsigned source_limit, char* output, unsigned output_size) {
    filter(source, source_limit, output, output_size, "%20");
}

void filter_submit_data_v2(const char* source, unsigned source_limit, char* output, unsigned output_size) {
    filter(source, source_limit, output, output_size, "_");
}

// Parses a reply without any network traffic. Null arguments and a status outside 2xx give -1;
// otherwise the result is that of read_reply, which may store a message or token in data.
int read_submit_reply(gpuDbData* data, const char* reply) {
    if (!data || !reply || !status_ok(reply)) return -1;
    return read_reply(data, reply);
}

} // namespace ksl::gpudb

// The flag chooses the path for both the post and the page opened afterwards, so the two stay on
// the same database.
int ksl_utils_gpudb_set_use_test_db(bool use) {
    g_gpudb_data.use_test_db = use;
    return 1;
}

// Null leaves the old name in place and gives 0. Characters that do not fit a request path are not
// refused here but when the form is sent.
int ksl_utils_gpudb_set_dunmora_submit_file_name(const char* name) {
    if (!name) return 0;
    set_text(g_gpudb_data.submit_file_name, name, 127);
    return 1;
}

int ksl_utils_gpudb_set_http_user_agent(const char* agent) {
    if (!agent) return 0;
    set_text(g_gpudb_data.http_user_agent, agent, 63);
    return 1;
}

// This page opens when a submission fails without a server message; while it is empty, the
// database's base address opens instead.
int ksl_utils_gpudb_set_failure_url(const char* url) {
    if (!url) return 0;
    set_text(g_gpudb_data.failure_url, url, 255);
    return 1;
}

int ksl_utils_gpudb_set_screen_name(const char* name) {
    if (!name) return 0;
    set_text(g_gpudb_data.screen_name, name, 31);
    return 1;
}

// A null argument leaves its field as it was, so the three can be set one at a time.
int ksl_utils_gpudb_set_app_vendor(const char* vendor, const char* app_name, const char* benchmark_name) {
    if (vendor) set_text(g_gpudb_data.app_vendor, vendor, 63);
    if (app_name) set_text(g_gpudb_data.app_name, app_name, 63);
    if (benchmark_name) set_text(g_gpudb_data.benchmark_name, benchmark_name, 63);
    return 1;
}

int ksl_utils_gpudb_set_app_version(int major, int minor, int patch, int build) {
    g_gpudb_data.app_version[0] = major;
    g_gpudb_data.app_version[1] = minor;
    g_gpudb_data.app_version[2] = patch;
    g_gpudb_data.app_version[3] = build;
    return 1;
}

int ksl_utils_gpudb_set_score_data(int value_1, int value_2, int value_3, int value_4, bool flag, int value_5,
                                   int value_6) {
    g_gpudb_data.score = {value_1, value_2, value_3, value_4, flag, value_5, value_6};
    return 1;
}

int ksl_utils_gpudb_set_server_url(const char* url) {
    if (!url) return 0;
    // An address that is too long is refused, not cut, since a cut one could name another host. An
    // empty one is accepted and clears the setting, which stops submissions.
    if (*url && (strlen(url) > 255 || !parse_server(url, nullptr))) return 0;
    set_text(g_gpudb_data.server_url, url, 255);
    return 1;
}

// message_out needs room for 256 bytes and is written only when the server sent a message, so the
// caller should empty it beforehand. Without a monitor the result is 0; without OpenCL only that
// section of the form is missing.
int ksl_utils_gpudb_submit(char* message_out) {
    auto* monitor = ksl::api::plugin_as<ksc::GpuMonitor>(ksl_gpumon_peek_plugin());
    auto* opencl = ksl::api::plugin_as<ksc::OpenCLPlugin>(ksl_opencl_peek_plugin());
    const int result = GPU_DB_Submit(monitor, opencl, &g_gpudb_data);
    if (message_out && g_gpudb_data.server_message[0])
        snprintf(message_out, 256, "%s", g_gpudb_data.server_message);
    return result;
}

// Replaces any earlier form text, which data owns until _gpudb_free_submit_data. Without a monitor
// the form stays empty and the result is still 1. Pieces that no longer fit are left out, so the
// sections written last, OpenGL and OpenCL, are the first to lose pairs.
int _gpudb_forge_submit_data(ksc::GpuMonitor* monitor, ksc::OpenCLPlugin* opencl, gpuDbData* data) {
    if (!data) return 0;
    delete[] data->form_text;
    // The parentheses zero the buffer; Form measures the text in it and would otherwise read
    // uninitialised bytes.
    data->form_text = new char[kFormBytes]();
    if (!monitor) return 1;
    Form form(data->form_text, kFormBytes);
    form.pair("app_name", filtered(data->app_name).c_str());
    form.pair("app_vendor", filtered(data->app_vendor).c_str());
    form.pair("benchmark_name", filtered(data->benchmark_name, 63, 127).c_str());
    form.pair("app_signature", filtered(format("%d.%d.%d.%d", data->app_version[0], data->app_version[1],
                                               data->app_version[2], data->app_version[3])
                                            .c_str())
                                   .c_str());
    const char* cpu_name = monitor->get_cpu_name();
    // The temporary string lives until the end of this whole statement, so its pointer is valid
    // during the call; it must not be kept in a variable for later.
    form.pair("cpu_name", cpu_name ? filtered(cpu_name).c_str() : "no_name");
    if (const unsigned mhz = monitor->get_cpu_speed_mhz()) form.pairf("cpu_speed_mhz", "%u", mhz);
    const std::uint32_t kb = static_cast<std::uint32_t>(monitor->get_cpu_mem_size_kb());
    // The shift by 10 turns kilobytes into megabytes: 16777216 goes out as 16384.
    if (kb) form.pairf("cpu_mem_size_mb", "%u", kb >> 10);
    // The default is stored in data, not just sent, because the driver and name fallbacks for the
    // cards read it further on. It also stays set for later submissions.
    if (!data->platform_name[0])
        set_text(data->platform_name, sizeof(void*) == 8 ? "Linux64" : "Linux32", 63);
    form.pair("platform", filtered(data->platform_name).c_str());
    if (const char* os = monitor->get_os_name()) form.pair("os", filtered(os).c_str());
    if (data->screen_name[0]) {
        const std::string name = filtered(data->screen_name);
        // The comparison ignores case and uses the filtered name, so " Anonymous" is left out as
        // well.
        if (strcasecmp(name.c_str(), "anonymous") != 0) form.pair("screen_name", name.c_str());
    }
    if (data->submit_password[0]) {
        // Tests the same lower-case prefix that parse_server uses to choose https, so the password
        // goes into the form only when the post will go through curl.
        if (strncmp(data->server_url, "https://", 8) == 0)
            form.pair("submit_password", filtered(data->submit_password, 31, 127).c_str());
        else
            logger()->trace_warning(
                "GPU database submission: the password is sent over https only - left out.");
    }
    if (data->send_score) forge_score(form, data->score);
    const unsigned gpus = monitor->get_num_gpus();
    if (gpus > 0) {
        form.pairf("num_gpus", "%u", gpus);
        for (unsigned long i = 0; i < gpus && !form.full(); ++i)
            forge_gpu(form, monitor, *data, i);
    } else {
        // With no cards reported, one placeholder card is described from the OpenGL strings, with
        // all four ids as 0, so the form still has a gpu0 entry.
        form.pair("num_gpus", "1");
        form.pair("gpu0_graphics_drivers", filtered(format("%s | OpenGL %s", data->platform_name,
                                                           or_empty(monitor->get_opengl_version()))
                                                        .c_str())
                                               .c_str());
        const char* renderer = monitor->get_opengl_renderer();
        if (renderer && *renderer)
            form.pair("user_data", filtered(format("OpenGL GPU: %s", renderer).c_str()).c_str());
        form.pair("gpu0_name", "NULLGPU");
        for (const char* key : {"gpu0_vendor_id", "gpu0_device_id", "gpu0_subvendor_id", "gpu0_subdevice_id"})
            form.pair(key, "0");
    }
    forge_opengl(form, monitor);
    if (opencl) forge_opencl(form, opencl);
    return 1;
}

// Needs a form already built in data. Gives -1 when a check or the exchange fails, and otherwise
// the result of read_reply. The file name and user agent are checked here, before either path uses
// them.
int _gpudb_submit_data(gpuDbData* data) {
    if (!data || !data->form_text) return -1;
    Server server;
    if (!parse_server(data->server_url, &server)) return -1;
    if (!request_safe(data->submit_file_name, true) || !request_safe(data->http_user_agent, false)) return -1;
    const char* path = data->use_test_db ? kTestPath : kPath;
    const unsigned form_length = static_cast<unsigned>(strlen(data->form_text));
    std::string reply(kReplyBytes, '\0');
    if (server.https) {
        const std::string url = base_url(*data) + data->submit_file_name;
        unsigned size = 0;
        if (!ksc::utils::curl_post_form(url.c_str(), data->http_user_agent, data->form_text, &reply[0],
                                        kReplyBytes - 1, &size) ||
            size == 0)
            return -1;
    } else {
        std::string request =
            format("POST %s%s HTTP/1.1\r\nHost: %s\r\nUser-Agent: %s\r\n"
                   "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %u\r\n\r\n",
                   path, data->submit_file_name, server.host.c_str(), data->http_user_agent, form_length);
        // The form is added outside format, which would cut it at 1023 characters. Content-Length
        // was taken from this same text, so it must not change in between.
        request += data->form_text;
        // An oversized request is refused whole, since a shortened body would no longer match its
        // Content-Length.
        if (request.size() >= kRequestBytes) return -1;
        if (post_plain(server, request.c_str(), static_cast<unsigned>(request.size()), &reply[0]) == 0)
            return -1;
        // The socket path returns the raw reply with its status line, so the status has to be
        // checked before brackets are looked for.
        if (!status_ok(reply.c_str())) return -1;
    }
    return read_reply(data, reply.c_str());
}

// Resetting the pointer allows a second call and lets the next build delete it again without harm.
void _gpudb_free_submit_data(gpuDbData* data) {
    if (!data) return;
    delete[] data->form_text;
    data->form_text = nullptr;
}

// Gives 1 when the server answered with a token, an ID of at least 1 or a message, and 0
// otherwise. A missing file name, address or monitor ends the call before anything is built or
// sent.
int GPU_DB_Submit(ksc::GpuMonitor* monitor, ksc::OpenCLPlugin* opencl, gpuDbData* data) {
    if (!data) return 0;
    if (!data->submit_file_name[0]) {
        logger()->trace_error("Invalid submit filename on Dunmora server.");
        return 0;
    }
    if (!data->server_url[0]) {
        logger()->trace_error("GPU database submission: no server address is set - nothing sent.");
        return 0;
    }
    if (!monitor) return 0;
    logger()->trace("Submitting GPU data to Dunmora server...");
    data->clear_message_buffers();
    _gpudb_forge_submit_data(monitor, opencl, data);
    const int result = _gpudb_submit_data(data);
    bool ok = true;
    // The token is tested first because read_reply gives 0 for it, which would otherwise look like
    // no ID. A message comes with -1 but still counts as an answer, so only a result with neither
    // token, ID nor message is a failure.
    if (data->reply_token[0]) {
        open_page(*data, base_url(*data) + "score.php?which=" + percent_encoded(data->reply_token));
    } else if (result >= 1) {
        logger()->tracef("GPU database submit ID: %d", result);
        open_page(*data, base_url(*data) + "score.php?which=" + std::to_string(result));
    } else if (data->server_message[0]) {
        logger()->trace(data->server_message);
    } else {
        ok = false;
        logger()->trace_error("Submission to GPU database failed - unknown error.");
        open_page(*data, data->failure_url[0] ? std::string(data->failure_url) : base_url(*data));
    }
    // Placed before the failure return so that the form is freed on both outcomes.
    _gpudb_free_submit_data(data);
    if (!ok) return 0;
    logger()->trace("GPU database submission OK.");
    return 1;
}
