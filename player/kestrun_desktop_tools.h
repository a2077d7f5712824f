// Small player services around the main road: two console-text buffers, the online version check,
// opening a target with the desktop, the GPU temperature from the vendor's tool, the board
// information line and a writer of a text as C source. They act on the player's settings record.
#pragma once

#include <cstddef>

struct KSLAPP_OnlineVersion;
class KSLAPP_Settings;

// ---- Console text: the first buffer may be used from any thread, the second from one only ----
int console_append(const char* text, bool newline);
int console_clear();
// The text so far; valid until the next append or clear on the same buffer.
const char* console_get_text();
int console2_append(const char* text, bool newline);
int console2_clear();
const char* console2_get_text();
// Appends the text with a line end and prints it; 0 for null, else what printing returned.
int console_print(const char* text);
void ignore_text(const char* text, int value);

// ---- Online version check: asks the configured address (settings' version_check_url) ----
// The id sent with the request.
int version_request_id();
// Reads "[major.minor.patch.build]" from an answer into `version`; 1 when newer than the player,
// 0 when not, -1 when the answer holds no bracketed version (a number that cannot be read keeps
// its previous value).
int parse_version_answer(const char* answer, KSLAPP_OnlineVersion* version);
// Asks the address and parses the answer into the settings' online_version; -1 without an address
// or an answer.
int check_online_version();
void* version_check_thread_main(void* argument);
// Starts the check thread when check_version is set and an address is configured; 1 when started.
// The shutdown joins it.
int version_check_start(KSLAPP_Settings& settings);

// ---- Desktop and diagnostics ----
// Opens the target with the desktop's opener (an argument, never a shell command); 1 when the
// opener was started, 0 for a null or empty target or when it cannot be started.
int open_with_desktop(const char* target);
// GPU core temperature in degrees Celsius from the vendor's settings tool, 0 when not available;
// after one failure the tool is not asked again.
float query_gpu_temperature(size_t gpu_index);
// The first line of the board information (at most 126 characters, line ends removed) into
// `buffer` (at least 128 bytes); 0 for a null buffer or when there is none.
int read_board_info(char* buffer);
int read_board_info_file(const char* path, char* buffer);
// Writes the text as C assignments to KEY[]; 0 for a null text or a file that cannot be made.
int write_c_array_source(const char* text, const char* path);
int no_op_zero();
