// A module with a small thread-local block: loaded with dlopen, its block is allocated on first use.
thread_local char block[40];

extern "C" char* dtls_module_block() {
    return block;
}
