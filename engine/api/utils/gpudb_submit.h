// Hardware-data submission for host programs: the machine's description (CPU, memory, system, each
// GPU of the GPU-monitoring plug-in, OpenGL, OpenCL) and an optional score, posted as one URL-encoded
// form to the submission server, whose bracketed reply gives a submission number, a score-page
// token or a message. Opt-in: nothing is sent until a host sets the server address. A password goes
// only over https (peer and host verified); a score page is opened through the desktop opener with
// an argument vector, never a shell.
#pragma once

#include "api/ksl_api_frame.h"

#include <cstdint>

namespace ksc {
class GpuMonitor;
class OpenCLPlugin;
} // namespace ksc

// The score values in the order of ksl_utils_gpudb_set_score_data.
struct gpuDbScore {
    std::int32_t value_1, value_2, value_3, value_4;
    bool flag;
    std::int32_t value_5, value_6;
};

// The submission settings and buffers; texts are always terminated.
struct gpuDbData {
    char* form_text; // the form while a submission runs, else null
    char submit_file_name[128];
    char http_user_agent[64];
    char app_vendor[64];
    char app_name[64];
    char platform_name[64]; // the first submission that finds it empty stores the platform for good
    char benchmark_name[64];
    std::int32_t app_version[4];
    char failure_url[256];
    char screen_name[32];
    char submit_password[32]; // sent over https only
    char reply_token[256];
    char server_message[256];
    bool use_test_db;
    bool open_score_page;
    bool send_score;
    gpuDbScore score;
    // "http://host[:port]" or "https://host[:port]"; empty (the default) sends nothing.
    char server_url[256];

    gpuDbData();
    void clear_message_buffers();
};

KSL_API_C gpuDbData g_gpudb_data;

KSL_API_C int ksl_utils_gpudb_set_use_test_db(bool use);
KSL_API_C int ksl_utils_gpudb_set_dunmora_submit_file_name(const char* name);
KSL_API_C int ksl_utils_gpudb_set_http_user_agent(const char* agent);
KSL_API_C int ksl_utils_gpudb_set_failure_url(const char* url);
KSL_API_C int ksl_utils_gpudb_set_screen_name(const char* name);
// A null text leaves its field unchanged.
KSL_API_C int ksl_utils_gpudb_set_app_vendor(const char* vendor, const char* app_name,
                                             const char* benchmark_name);
KSL_API_C int ksl_utils_gpudb_set_app_version(int major, int minor, int patch, int build);
KSL_API_C int ksl_utils_gpudb_set_score_data(int value_1, int value_2, int value_3, int value_4, bool flag,
                                             int value_5, int value_6);
// The server address, "http://host[:port]" or "https://host[:port]"; "" turns submissions off.
// 0 (unchanged) for null or any other form.
KSL_API_C int ksl_utils_gpudb_set_server_url(const char* url);
// Submits with the cached GPU-monitoring and OpenCL plug-ins (neither is loaded here) and copies at
// most 255 characters of the server's message to `message_out` (256 bytes, may be null).
KSL_API_C int ksl_utils_gpudb_submit(char* message_out);

// The whole submission: 1 when the server gave a token, a submission number or a message; 0 for a
// null record, no submit file name, no server address, no monitor, or when the server did not
// accept the data. The OpenCL plug-in may be null.
KSL_API_C int GPU_DB_Submit(ksc::GpuMonitor* monitor, ksc::OpenCLPlugin* opencl, gpuDbData* data);
// Fills form_text; 0 only for a null record.
KSL_API_C int _gpudb_forge_submit_data(ksc::GpuMonitor* monitor, ksc::OpenCLPlugin* opencl, gpuDbData* data);
// Sends form_text: the submission number, 0 for a token, -1 for a message or any failure.
KSL_API_C int _gpudb_submit_data(gpuDbData* data);
KSL_API_C void _gpudb_free_submit_data(gpuDbData* data);

namespace ksl::gpudb {

// The value filters of the form: letters, digits and ()@/.:|_- kept, leading spaces dropped, later
// spaces as "%20" (v2: "_"), every other character dropped; "NULL" for an empty source. At most
// `source_limit` characters are read and `output_size` - 1 written.
void filter_submit_data(const char* source, unsigned source_limit, char* output, unsigned output_size);
void filter_submit_data_v2(const char* source, unsigned source_limit, char* output, unsigned output_size);
// The server's reply (status line and headers, or the body alone): the submission number, 0 for a
// page token (stored in reply_token), -1 for a message (stored in server_message), an HTTP error
// status, a refused token or anything else.
int read_submit_reply(gpuDbData* data, const char* reply);

} // namespace ksl::gpudb
