// SPDX-License-Identifier: LGPL-2.1-or-later
// The QDesign Music 2 decoder's quantisers for one subband's samples in a
// packet, each sample a fraction of its level, at the bit rates and subbands
// written here: a differential one (five bits, then steps of a chosen
// fineness) in the two lowest subbands, one of 8 values in the others. (At
// its other rates and subband counts the decoder has coarser ones too.)
#pragma once

#include "quicktime/codecs/qdm2_bits.h"
#include "quicktime/codecs/qdm2_levels.h"

namespace qt::codecs::qdm2 {

enum class Quantiser { differential, eightLevels };

// The quantiser of each subband at the bit rates written here.
Quantiser quantiserOf(int band);

// The squared error of `count` samples played at `level` by the 8-value quantiser.
double quantisingError(const float* samples, int count, float level);
// The weighted squared error of a subband's kSlots `targets` coded by the
// differential quantiser (fractions of their levels, as below).
double differentialError(const float* targets, const float* weights);

// Codes a subband's kSlots `targets` (fractions of their levels; `weights`:
// what an error in each costs, its level squared).
void writeSamples(BitWriter& bits, Quantiser quantiser, const float* targets, const float* weights);

}  // namespace qt::codecs::qdm2
