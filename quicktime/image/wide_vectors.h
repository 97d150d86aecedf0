// SPDX-License-Identifier: LGPL-2.1-or-later
// The hot row loops of the picture conversions, built twice on x86 Linux,
// for the baseline and for AVX2 (twice the samples a step); the loader picks
// the processor's. The same source either way, so the same bytes.
#pragma once

#if defined(__GNUC__) && defined(__ELF__) && defined(__x86_64__)
#define QT_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define QT_WIDE_VECTORS
#endif
