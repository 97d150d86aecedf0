// SPDX-License-Identifier: LGPL-2.1-or-later
// The residual of one Sorenson Video 3 macroblock: its levels, quantised
// from the difference between the source and the prediction, the bits the
// decoder reads them from, and the pixels it will make of them.
#pragma once

#include <cstdint>

#include "quicktime/codecs/svq3_bits.h"
#include "quicktime/codecs/svq3_picture.h"

namespace qt::codecs::svq3 {

enum class Prediction { intra, motion };

struct Residual {
  // Luma: bit n for each 8x8 quarter with levels (predicted macroblocks), or
  // 15 when the 16x16 intra AC levels are sent; chroma: 16 for DC levels
  // only, 32 for DC and AC.
  int codedBlocks = 0;
  BitWriter levels;  // what follows the macroblock's header
};

// Codes `source` against `picture`, which holds the prediction and is left
// holding the decoder's reconstruction. Intra macroblocks send their luma DC
// levels whatever `codedBlocks` says.
void codeResidual(const Macroblock& source, Macroblock& picture, int quantiser, Prediction prediction,
                  Residual& out);

// The sum of squared differences of two macroblocks, chroma included.
int64_t squaredError(const Macroblock& a, const Macroblock& b);

}  // namespace qt::codecs::svq3
