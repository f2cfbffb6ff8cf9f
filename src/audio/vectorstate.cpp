#include "audio/vectorstate.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

namespace {

// The instruction exists only on processors with AVX, so it is compiled for AVX alone and
// run only where the processor has it.
__attribute__((target("avx"))) void zeroUpper()
{
    _mm256_zeroupper();
}

// May run before the compiler's own start-up code has read the processor's features.
const bool hasAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

} // namespace

void clearUpperVectorState()
{
    if (hasAvx)
        zeroUpper();
}

#else

void clearUpperVectorState() {}

#endif
