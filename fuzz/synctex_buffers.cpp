// SPDX-License-Identifier: MIT
// libsynctex allocates a read buffer of 32 KB + 1 for every scanner it makes and never frees
// it: synctex_scanner_free leaves it behind (every real latex -synctex file shows it). In the
// viewer that is 32 KB each time TeX rewrites the file; in the fuzzing process it is 32 KB on
// most inputs, so the process grew by gigabytes, forking the guard process got slower with
// every input, and libFuzzer's leak check ran after every input.
//
// The fuzz target is linked with --wrap for the two calls the viewer makes: while a scanner
// is being made, the allocator's hook notes the live blocks of exactly that size; once the
// scanner is freed (or was never returned), the ones the library did not free itself are
// freed here. Nothing else is touched, and only blocks that nothing can reach any more.
#include <sanitizer/allocator_interface.h>
#include <synctex/synctex_parser.h>

#include <cstddef>
#include <cstdlib>

namespace {

constexpr std::size_t lost_buffer_size = 32768 + 1;
constexpr int slots = 8;

struct Noted {
    synctex_scanner_p scanner = nullptr; // nullptr: being made now
    const volatile void* block = nullptr;
};
Noted noted[slots];
bool making = false;
bool hooked = false;

// The hooks run inside the allocator: they must not allocate.
void on_malloc(const volatile void* block, std::size_t size) {
    if (!making || size != lost_buffer_size) return;
    for (Noted& n : noted)
        if (n.block == nullptr) {
            n = {nullptr, block};
            return;
        }
}

void on_free(const volatile void* block) {
    for (Noted& n : noted)
        if (n.block == block && block != nullptr) n = {};
}

void release(synctex_scanner_p scanner) {
    for (Noted& n : noted)
        if (n.block != nullptr && n.scanner == scanner) {
            void* block = const_cast<void*>(n.block);
            n = {};
            std::free(block);
        }
}

} // namespace

extern "C" synctex_scanner_p
__real_synctex_scanner_new_with_output_file(const char* output, const char* build_directory,
                                            int parse);
extern "C" int __real_synctex_scanner_free(synctex_scanner_p scanner);

extern "C" synctex_scanner_p
__wrap_synctex_scanner_new_with_output_file(const char* output, const char* build_directory,
                                            int parse) {
    if (!hooked) hooked = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
    making = true;
    synctex_scanner_p scanner =
        __real_synctex_scanner_new_with_output_file(output, build_directory, parse);
    making = false;
    if (scanner == nullptr) {
        release(nullptr);
        return nullptr;
    }
    for (Noted& n : noted)
        if (n.block != nullptr && n.scanner == nullptr) n.scanner = scanner;
    return scanner;
}

extern "C" int __wrap_synctex_scanner_free(synctex_scanner_p scanner) {
    int freed = __real_synctex_scanner_free(scanner);
    if (scanner != nullptr) release(scanner);
    return freed;
}
