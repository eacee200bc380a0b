#ifndef SORVANE_VIEWER_VECTORCLONES_H
#define SORVANE_VIEWER_VECTORCLONES_H

// Loops over every sample of a page, built for the widest vectors the
// processor has where the compiler and the C library can choose at run
// time.  Only integer and plain double arithmetic goes in them (AVX2 alone
// brings no fused multiply-add), so that the results are the same bits
// either way.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__ELF__) && !defined(__clang__)
#define SORVANE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define SORVANE_VECTOR_CLONES
#endif

#endif
