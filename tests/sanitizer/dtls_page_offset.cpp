// Places a module's dynamic TLS block 16 bytes into a page, where the sanitizer runtime once took it
// for an old glibc layout and crashed the leak check at exit. Exits 0 when the block landed there
// and the process ends cleanly; 77 (skipped) when the allocator could not be steered.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kMaxChunks = 100000;
void* chunks[kMaxChunks];

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    void* module = dlopen(argv[1], RTLD_NOW);
    if (module == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto block_of = reinterpret_cast<char* (*)()>(dlsym(module, "dtls_module_block"));
    if (block_of == nullptr) return 2;

    // Chunks of the block's size come out of one run in address order: take them until the next
    // one starts 16 bytes into a page.
    int count = 0;
    std::uintptr_t last = 0, stride = 0;
    for (;;) {
        if (count == kMaxChunks) return 77;
        void* chunk = std::malloc(40);
        chunks[count++] = chunk;
        const auto at = reinterpret_cast<std::uintptr_t>(chunk);
        stride = last != 0 ? at - last : 0;
        last = at;
        if (stride != 0 && stride < 4096 && (at + stride) % 4096 == 16) break;
    }
    char* block = block_of();
    block[0] = 1;
    const auto offset = reinterpret_cast<std::uintptr_t>(block) % 4096;
    for (int i = 0; i < count; ++i)
        std::free(chunks[i]);
    std::printf("dynamic TLS block at %p, %lu bytes into its page\n", static_cast<void*>(block),
                static_cast<unsigned long>(offset));
    return offset == 16 ? 0 : 77;
}
