#pragma once
// What the list's pixel loops (the pictures' compose, the glyphs' blend) share for their wide
// steps: whether the processor has AVX2, asked once, and the engine's byte multiply on sixteen
// 16-bit channels at a time. Without the means the loops take their narrow steps.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VORNA_LIST_AVX2 1

namespace listcells {

inline bool Wide()
{
    static const bool wide = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return wide;
}

// Each 16-bit channel times a out of 255, rounded as ByteMul rounds it.
[[gnu::target("avx2")]] inline __m256i Times(__m256i x, __m256i a, __m256i half)
{
    const __m256i t = _mm256_mullo_epi16(x, a);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), half), 8);
}

} // namespace listcells
#endif
