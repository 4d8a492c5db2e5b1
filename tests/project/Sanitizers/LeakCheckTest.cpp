// The leak check of an AddressSanitizer tree, which runs when every test program ends.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <link.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

namespace {

// glibc's index of a thread-local variable: its library's TLS module and the offset in it.
struct TlsIndex
{
    unsigned long module;
    unsigned long offset;
};

struct TlsModule
{
    size_t id = 0;
    size_t size = 0;
};

// The TLS module of the loaded library whose file name holds `name`.
TlsModule tlsModuleOf(const char* name)
{
    struct Search
    {
        const char* name;
        TlsModule found;
    } search{name, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (!info->dlpi_name || !std::strstr(info->dlpi_name, s->name))
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type == PT_TLS)
                    s->found = {info->dlpi_tls_modid, size_t(info->dlpi_phdr[i].p_memsz)};
            }
            return 1;
        },
        &search);
    return search.found;
}

} // namespace

extern "C" void* __tls_get_addr(TlsIndex* index);

#endif

// A library loaded at run time (libmdb, for Access files) keeps its thread-local variables in
// a block the C library allocates for each thread on first use. Where such a block starts 16
// bytes into a page, the sanitizer runtime of GCC 12 took the 16 bytes before it for the
// header of an older C library and scanned the range it read there: the check crashed
// ("Tracer caught signal 11") after tests that had passed. The test environment turns that
// guess off (intercept_tls_get_addr=0); the blocks stay reachable through the C library's own
// records, so nothing they hold is reported as leaked.
TEST(LeakCheck, ALibrarysThreadLocalBlockAnywhereLeavesTheCheckStanding)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only an AddressSanitizer tree checks for leaks";
#else
    void* library = dlopen("libmdb.so.3", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const TlsModule module = tlsModuleOf("libmdb.so");
    ASSERT_GT(module.id, 0U) << "libmdb keeps thread-local variables";
    ASSERT_GT(module.size, 0U);

    // A thread of its own, whose block the C library has not allocated yet: blocks of the
    // size it asks for are taken until the next one starts 16 bytes into a page, then the
    // thread's block is allocated there. The thread lives on while the check runs.
    std::mutex mutex;
    std::condition_variable changed;
    bool allocated = false;
    bool done = false;
    uintptr_t block = 0;
    std::thread holder([&] {
        std::vector<void*> taken{std::malloc(module.size)};
        for (int i = 0; i < 100000; ++i) {
            taken.push_back(std::malloc(module.size));
            const auto last = reinterpret_cast<uintptr_t>(taken.back());
            const auto before = reinterpret_cast<uintptr_t>(taken[taken.size() - 2]);
            if (last > before && (last + (last - before)) % 4096 == 16)
                break;
        }
        TlsIndex index{module.id, 0};
        const auto address = reinterpret_cast<uintptr_t>(__tls_get_addr(&index));
        for (void* p : taken)
            std::free(p);
        std::unique_lock lock(mutex);
        block = address;
        allocated = true;
        changed.notify_all();
        changed.wait(lock, [&] { return done; });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return allocated; });
    }
    const bool arranged = block % 4096 == 16;
    if (arranged)
        EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    changed.notify_all();
    holder.join();
    if (!arranged)
        GTEST_SKIP() << "the thread's block came elsewhere (" << reinterpret_cast<void*>(block) << ")";
#endif
}
