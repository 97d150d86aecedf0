// SPDX-License-Identifier: LGPL-2.1-or-later
// How far our pictures lie from ffmpeg's decode of the same video, frame by
// frame in delivery order: the PSNR of the luma and of all three planes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class PictureDifference {
 public:
  // Reads ffmpeg's 4:2:0 frames of `width` × `height` from `command` (its
  // standard output, rawvideo yuv420p) as our frames of the same size come.
  PictureDifference(const std::string& command, int32_t width, int32_t height);
  // Our next frame, laid out as the host receives it; against ffmpeg's next.
  void add(const uint8_t* frame, size_t size);
  // {"frames", "luma_db", "worst_luma_db", "all_db"}: the luma's PSNR over
  // every frame compared, the worst frame's, and all planes'; "identical"
  // where nothing differs; null when no frame was compared.
  nlohmann::json json() const;

 private:
  struct PipeClose {
    void operator()(FILE* pipe) const;
  };
  std::unique_ptr<FILE, PipeClose> pipe_;
  int32_t width_, height_;
  std::vector<uint8_t> theirs_;
  int64_t frames_ = 0;
  double lumaError_ = 0, allError_ = 0;  // sums of squared differences
  double worstLumaError_ = 0;            // the worst frame's mean
};
