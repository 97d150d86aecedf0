// SPDX-License-Identifier: LGPL-2.1-or-later
// Sorenson Video 3 ('SVQ3'), which FFmpeg decodes and does not encode: one
// slice a frame of 16x16 macroblocks, intra (the 16x16 modes) in key frames,
// and in the others skipped, moved by half-pixel vectors over the decoder's
// own reconstruction, or intra, whichever costs least in error and bits.
// Every choice is reconstructed exactly as the decoder will, so that the
// next frame predicts from the very picture the decoder holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quicktime/codecs/svq3_bits.h"
#include "quicktime/codecs/svq3_picture.h"
#include "quicktime/codecs/svq3_prediction.h"

namespace qt::codecs::svq3 {

// The quantiser that stands for a QuickTime quality (0 to 0x400).
int quantiserFor(uint32_t quality);

class Encoder {
 public:
  // Sides 1 to 4095; `quantiser` 0 (finest) to 31; `keyFrameRate` as the
  // compressor settings give it (1: all key frames, n: every n-th, 0: the first).
  Encoder(int width, int height, int quantiser, int keyFrameRate);

  // The image description's 'SMI ' atom, header included: its SEQH header
  // gives the size and the decoder's options.
  std::vector<uint8_t> descriptionAtom() const;
  // The most bytes a frame takes.
  size_t maxFrameSize() const;
  // Codes a picture of packed 4:2:2 ('2vuy') rows `rowBytes` apart.
  void encode(const uint8_t* pixels, ptrdiff_t rowBytes, std::vector<uint8_t>& frame, bool& keyFrame);
  // What the decoder holds after the last frame: whole macroblocks, full range.
  const Picture& reconstruction() const { return reference_; }

 private:
  struct Choice;
  void loadSource(const uint8_t* pixels, ptrdiff_t rowBytes);
  void codeFrame(bool key, int quantiser, BitWriter& slice);
  void codeMacroblock(bool key, int mbX, int mbY, int quantiser, BitWriter& slice);
  void tryIntra(int mbX, int mbY, int quantiser, bool predictedFrame, Choice& best);
  void tryMotion(int mbX, int mbY, int quantiser, Choice& best);
  MotionVector searchMotion(int mbX, int mbY, MotionVector predicted, int quantiser);
  MotionVector predictedVector(int mbX, int mbY) const;

  int width_, height_, mbWidth_, mbHeight_;
  int quantiser_;
  int keyFrameRate_;
  int64_t frameNumber_ = 0;
  Picture source_;
  Picture reference_;  // the decoder's last picture
  Picture current_;    // the picture being reconstructed
  Macroblock sourceBlock_;
  // Each macroblock's vector in the decoder's sixths of a pixel, for the prediction of the next vectors.
  std::vector<MotionVector> vectors_;
};

}  // namespace qt::codecs::svq3
