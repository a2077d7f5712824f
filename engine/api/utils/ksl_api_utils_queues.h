// The engine core's queues as scripts and hosts reach them: integer signals, named messages with a
// value, and the texts the host's network clients send. First in, first out; each queue has a lock.
// 1 on success, 0 on failure (no engine core among others).
#pragma once

#include "api/ksl_api_export.h"

extern "C" {

KSL_API_C int KSL_C_Utils_Core3DPostSignal(int signal); // 0 is refused: nothing is stored
// Stores the oldest signal, 0 when the queue is empty; 0 for a null pointer.
KSL_API_C int KSL_C_Utils_Core3DGetSignal(int* signal);
// The name is cut to 127 characters.
KSL_API_C int KSL_C_Utils_Core3DPostMessage(const char* name, float value);
// Name into 128 bytes; 0 with the outputs untouched when the queue is empty.
KSL_API_C int KSL_C_Utils_Core3DGetMessage(char* name, float* value);

// A copy of the text is queued; a full queue drops its oldest message.
KSL_API_C int ksl_utils_network_messages_push(const char* text);
// min(size, length) bytes of the oldest message into `buffer` (the rest of its `size` bytes zeroed,
// no terminator when the message fills it) and their count through `length`; the whole message
// leaves the queue. 0 when empty (length 0).
KSL_API_C int ksl_utils_network_messages_pop(char* buffer, unsigned size, unsigned* length);
KSL_API_C int ksl_utils_network_messages_get_num_(unsigned* count);
// As pop, for the message at `index` (0 the oldest).
KSL_API_C int ksl_utils_network_messages_get_by_index(unsigned index, char* buffer, unsigned size,
                                                      unsigned* length);
KSL_API_C int ksl_utils_network_messages_clear();
// Messages dropped from a full queue since the engine core started.
KSL_API_C unsigned long long ksl_utils_network_messages_get_num_dropped();

} // extern "C"
