// Replies of the hardware-data submission server.
#include "api/utils/gpudb_submit.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // As the receive buffer holds it: at most 16383 bytes, terminated.
    const std::string reply(reinterpret_cast<const char*>(data), size < 16383 ? size : 16383);
    static gpuDbData record;
    record.clear_message_buffers();
    ksl::gpudb::read_submit_reply(&record, reply.c_str());
    if (strnlen(record.reply_token, sizeof record.reply_token) >= sizeof record.reply_token ||
        strnlen(record.server_message, sizeof record.server_message) >= sizeof record.server_message)
        __builtin_trap();
    return 0;
}
