#pragma once

/** Marks a hot signal loop to be built twice on x86-64 Linux, for the x86-64 baseline and for processors with AVX2
    and FMA (x86-64-v3), with the loader picking the version the processor runs. The same arithmetic then runs on
    three-operand instructions with fused multiply-adds, about a fifth faster; results differ from the baseline's only
    in the last bits, where a fused multiply-add rounds once instead of twice.

    Sanitizer and fuzzing builds (RY_SANITIZED) take the baseline alone: their run-times start after the loader has
    already called the resolvers that pick a version.

    Mark a function's first declaration (for a member function, the one in its class) as well as its definition:
    clang refuses to turn a function into clones once a call to it has been seen without the mark. */
#if defined(__x86_64__) && defined(__linux__) && ! defined(RY_SANITIZED)
    #define RY_CLONED __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
    #define RY_CLONED
#endif
