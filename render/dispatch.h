#pragma once
// Which vector paths the renderer has. Every stage has a plain path that
// builds anywhere and draws the same samples; on x86-64 built for SSE4.1
// (x86-64-v2) the SSE4.1 paths replace it, and the AVX2 paths (the
// terrain's triangle fill, the water shimmer) are taken where the processor
// has AVX2 and render_allow_avx2 is set.
#if defined(__x86_64__)
#define VORNIC_X86 1
#if defined(__SSE4_1__)
#define VORNIC_SSE41 1
#endif
#endif

// Cleared by the tests to check that the plain paths draw the same. Set it
// before any drawing starts, not while renderers draw on other threads.
inline bool render_allow_avx2 = true;

inline bool CpuHasAvx2()
{
#if defined(VORNIC_X86)
    // Initialised once, safely from any thread.
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
    return has;
#else
    return false;
#endif
}

inline bool UseAvx2()
{
    return render_allow_avx2 && CpuHasAvx2();
}
