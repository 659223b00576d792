#pragma once
// Records the largest single heap block requested while a probe is alive,
// through the sanitizer allocator's hooks. Builds without the address
// sanitizer have no hooks; Available() then says so.
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

class AllocProbe
{
public:
    AllocProbe()
    {
        largest_ = 0;
#if defined(__SANITIZE_ADDRESS__)
        // Hooks cannot be removed again; install once and switch by flag.
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
        (void)installed;
#endif
        active_ = true;
    }
    ~AllocProbe()
    {
        active_ = false;
    }
    AllocProbe(const AllocProbe&) = delete;
    AllocProbe& operator=(const AllocProbe&) = delete;

    static bool Available()
    {
#if defined(__SANITIZE_ADDRESS__)
        return true;
#else
        return false;
#endif
    }

    size_t Largest() const
    {
        return largest_;
    }

private:
    static void OnMalloc(const volatile void*, size_t size)
    {
        if (active_ && size > largest_)
            largest_ = size;
    }
    static void OnFree(const volatile void*) {}

    static inline volatile bool active_ = false;
    static inline volatile size_t largest_ = 0;
};
