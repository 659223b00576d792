// The allocation counter: operator new and the C allocator wrapped, and
// the sanitizer's allocation hook.
#include "tests/perf/alloc_counter.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define VORNIC_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Asked in a nested condition, because a compiler without __has_feature could not parse the call
// in the outer one.
#define VORNIC_ASAN 1
#endif
#endif
#ifdef VORNIC_ASAN
// The sanitizer runtime calls these on every malloc and free in the process.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

// With the linker's --wrap, the __real_ names lead to the original functions, past the wrappers
// below.
extern "C" void* __real_malloc(std::size_t);
extern "C" void __real_free(void*);

namespace {

// A constant initial value, so operator new can run before main and still find counting off. There
// is no lock: the counted code should allocate from one thread.
bool counting = false;
AllocCount seen;

// Runs inside the allocators, so it must not allocate itself. It is called before the memory is
// asked for, so a failed request counts as well.
void Note(std::size_t size)
{
    if (!counting)
        return;
    if (seen.blocks == 0)
        seen.first = size;
    seen.blocks++;
}

// Asks for at least one byte, since malloc(0) may return null while operator new must not. Going
// to __real_malloc keeps the malloc wrapper from noting the block again.
void* Allocate(std::size_t size)
{
    Note(size);
    if (void* p = __real_malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align)
{
    void* p = nullptr;  // noted by the posix_memalign wrapper
    // posix_memalign wants an alignment of at least a pointer's size, so with 8-byte pointers an
    // alignment of 4 is raised to 8.
    if (posix_memalign(&p, (std::size_t)align < sizeof(void*) ? sizeof(void*) : (std::size_t)align, size ? size : 1))
        throw std::bad_alloc();
    return p;
}

#ifdef VORNIC_ASAN
void MallocHook(const volatile void*, std::size_t size)
{
    Note(size);
}
// Frees aren't counted; the install call takes a pair of hooks.
void FreeHook(const volatile void*) {}
// The variable exists for its initializer, which installs the hooks during static initialization.
[[maybe_unused]] const int hooks_installed = __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook);
#endif

}  // namespace

// Clears the old result before switching on, so each count starts from zero.
void StartCounting()
{
    seen = AllocCount{};
    counting = true;
}

// Switches off before the result is copied. Its first size means something only when blocks is not
// zero.
AllocCount StopCounting()
{
    counting = false;
    return seen;
}

// ---- operator new and delete ----

// clang-format off
void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
// clang-format on
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    // Like the throwing form, but hands a failure to the caller as null.
    Note(n);
    return __real_malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    Note(n);
    return __real_malloc(n ? n : 1);
}
// clang-format off
void* operator new(std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
// clang-format on
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    void* p = nullptr;  // noted by the posix_memalign wrapper
    const std::size_t align = (std::size_t)a < sizeof(void*) ? sizeof(void*) : (std::size_t)a;
    return posix_memalign(&p, align, n ? n : 1) == 0 ? p : nullptr;
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept
{
    return operator new(n, a, t);
}
// clang-format off
void operator delete(void* p) noexcept { __real_free(p); }
// One way of freeing fits each form, since free takes memory from malloc and posix_memalign alike;
// size and alignment aren't needed.
void operator delete[](void* p) noexcept { __real_free(p); }
void operator delete(void* p, std::size_t) noexcept { __real_free(p); }
void operator delete[](void* p, std::size_t) noexcept { __real_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { __real_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { __real_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __real_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __real_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { __real_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { __real_free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { __real_free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { __real_free(p); }
// clang-format on

// ---- the C allocator, as the project's code calls it (linker --wrap) ----

extern "C"
{
    void* __real_calloc(std::size_t, std::size_t);
    void* __real_realloc(void*, std::size_t);
    int __real_posix_memalign(void**, std::size_t, std::size_t);
    void* __real_aligned_alloc(std::size_t, std::size_t);
    char* __real_strdup(const char*);

    void* __wrap_malloc(std::size_t n)
    {
        Note(n);
        return __real_malloc(n);
    }
    void* __wrap_calloc(std::size_t n, std::size_t size)
    {
        // The product can wrap around for huge arguments, which affects only the noted size;
        // calloc gets both factors unchanged.
        Note(n * size);
        return __real_calloc(n, size);
    }
    void* __wrap_realloc(void* p, std::size_t n)
    {
        // Each call counts as a block, even one that shrinks or stays in place.
        Note(n);
        return __real_realloc(p, n);
    }
    void __wrap_free(void* p)
    {
        __real_free(p);
    }
    int __wrap_posix_memalign(void** p, std::size_t align, std::size_t n)
    {
        // Also reached from the aligned operator new above, which leaves the noting to this
        // wrapper.
        Note(n);
        return __real_posix_memalign(p, align, n);
    }
    void* __wrap_aligned_alloc(std::size_t align, std::size_t n)
    {
        Note(n);
        return __real_aligned_alloc(align, n);
    }
    char* __wrap_strdup(const char* s)
    {
        // Noted here because the malloc inside the C library's strdup doesn't pass through the
        // wrapper. The size includes the terminating zero: "abc" counts as 4.
        Note(std::strlen(s) + 1);
        return __real_strdup(s);
    }
}
