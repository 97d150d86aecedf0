// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/qtplug/picture_difference.h"

#include <algorithm>
#include <cmath>

#include "qtplugin.h"

#ifdef _WIN32
// Measures how far frames differ from those that a command writes to a pipe. The constructor
// starts the command, each accepted add() reads one frame from it and adds squared differences to
// running sums, and json() turns the sums into decibels. The two sequences are paired purely by
// order. Once the pipe runs short it is closed and later frames are ignored, so the figures cover
// the frames compared until then.
#define popen _popen
#define pclose _pclose
#endif

namespace {

// The sum of squared differences of a plane of `columns` × `rows` samples,
// each side with its own row length.
double planeError(const uint8_t* ours, size_t ourStride, const uint8_t* theirs, size_t theirStride, int32_t columns,
                  int32_t rows) {
  double sum = 0;
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < columns; ++x) {
      const double d = double(ours[size_t(y) * ourStride + size_t(x)]) - theirs[size_t(y) * theirStride + size_t(x)];
      sum += d * d;
    }
  return sum;
}

// A mean squared error of 1 gives about 48.13 dB. Zero would divide by zero, so json() handles it
// beforehand.
double decibels(double meanSquaredError) { return 10 * std::log10(255.0 * 255.0 / meanSquaredError); }

}  // namespace

// A stream from popen needs pclose, which also waits for the command to end.
void PictureDifference::PipeClose::operator()(FILE* pipe) const { pclose(pipe); }

PictureDifference::PictureDifference(const std::string& command, int32_t width, int32_t height)
    : pipe_(popen((command + " 2>/dev/null").c_str(), "r")), width_(width), height_(height) {
  // ffmpeg's chroma covers the last column and row of an odd size.
  const size_t chroma = size_t((width + 1) / 2) * size_t((height + 1) / 2);
  // A 5 x 3 frame takes 15 + 2 * 6 = 27 bytes.
  theirs_.resize(size_t(width) * size_t(height) + 2 * chroma);
}

void PictureDifference::add(const uint8_t* frame, size_t size) {
  if (!pipe_ || width_ <= 0 || height_ <= 0 || size < size_t(QTPLUGIN_FRAME_BYTES(width_, height_))) return;
  if (std::fread(theirs_.data(), 1, theirs_.size(), pipe_.get()) != theirs_.size()) {
    pipe_.reset();
    return;
  }
  const size_t w = size_t(width_), h = size_t(height_), theirChroma = (w + 1) / 2;
  const double luma = planeError(frame, w, theirs_.data(), w, width_, height_);
  // The host's chroma planes are w / 2 × h / 2: compared where both have samples.
  double chroma = 0;
  const uint8_t* theirPlane = theirs_.data() + w * h;
  for (const int32_t offset : {QTPLUGIN_CB_OFFSET(width_, height_), QTPLUGIN_CR_OFFSET(width_, height_)}) {
    chroma += planeError(frame + offset, w / 2, theirPlane, theirChroma, width_ / 2, height_ / 2);
    // Steps over the whole rounded-up plane, including the column and row left uncompared.
    theirPlane += theirChroma * ((h + 1) / 2);
  }
  ++frames_;
  lumaError_ += luma;
  allError_ += luma + chroma;
  // A mean per sample, unlike the sums above, so json() does not divide it again.
  worstLumaError_ = std::max(worstLumaError_, luma / double(w * h));
}

nlohmann::json PictureDifference::json() const {
  if (frames_ == 0) return nullptr;
  const double samples = double(frames_) * width_ * height_;
  // Counts only the chroma samples compared: 15 + 2 * 2 * 1 = 19 for a 5 x 3 frame.
  const double allSamples = double(frames_) * (double(width_) * height_ + 2.0 * (width_ / 2) * (height_ / 2));
  const auto db = [](double mean) {
    return mean == 0 ? nlohmann::json("identical") : nlohmann::json(std::round(decibels(mean) * 100) / 100);
  };
  return {{"frames", frames_},
          {"luma_db", db(lumaError_ / samples)},
          {"worst_luma_db", db(worstLumaError_)},
          {"all_db", db(allError_ / allSamples)}};
}
