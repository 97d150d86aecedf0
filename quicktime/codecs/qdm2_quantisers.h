// SPDX-License-Identifier: LGPL-2.1-or-later
// The QDesign Music 2 decoder's quantisers for one subband's samples in a
// packet, each sample a fraction of its level: a differential one (five bits,
// then steps of a chosen fineness), one of 8 values, one of 5 values three to
// 7 bits, one of 3 values five to a byte (or a bit for zero and a bit for the
// sign). The encoder picks each sample's closest value; the first bit of each
// subband says whether the 3-value one codes its zeros alone.
#pragma once

#include "quicktime/codecs/qdm2_bits.h"
#include "quicktime/codecs/qdm2_levels.h"

namespace qt::codecs::qdm2 {

enum class Quantiser { differential, eightLevels, fiveLevels, threeLevels };

// The quantiser of each subband at the bit rates written here.
Quantiser quantiserOf(int band);

// The squared error of `count` samples alone played at `level` (a quantiser
// other than the differential one).
double quantisingError(Quantiser quantiser, const float* samples, int count, float level);
// The weighted squared error of a subband's kSlots `targets` coded by the
// differential quantiser (fractions of their levels, as below).
double differentialError(const float* targets, const float* weights);

// Codes a subband's kSlots `targets` (fractions of their levels; `weights`:
// what an error in each costs, its level squared). `joined`: a stereo subband
// both channels share, whose 3-value quantiser is a little coarser.
void writeSamples(BitWriter& bits, Quantiser quantiser, const float* targets, const float* weights, bool joined);

}  // namespace qt::codecs::qdm2
