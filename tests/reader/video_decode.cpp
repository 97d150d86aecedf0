// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tests/reader/video_decode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "reader/attribute_query.h"
#include "reader/frame_conversion.h"
#include "tests/support/attribute_outputs.h"
#include "tests/support/open_movie.h"

namespace videotest {

namespace {

// Streams opened by popen must be closed with pclose, which also waits for the child process to
// finish; fclose would not. unique_ptr calls this only for a pointer that is not null.
struct PipeClose {
  void operator()(FILE* pipe) const { pclose(pipe); }
};

// Gathers everything the shell command writes to its standard output, blocking until that output
// ends. A pipe that cannot be opened gives an empty vector.
std::vector<uint8_t> commandOutput(const std::string& command) {
  std::vector<uint8_t> out;
  std::unique_ptr<FILE, PipeClose> pipe(popen(command.c_str(), "r"));
  if (!pipe) return out;
  uint8_t buffer[1 << 16];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.insert(out.end(), buffer, buffer + n);
  return out;
}

}  // namespace

bool queryAttributes(MovieReader& reader) {
  Outputs o;
  // The pointers are matched to the fields by position, so their order matters. The values written
  // to `o` are dropped on return: decodeVideo reads the results from the reader's attributes()
  // instead.
  const AttributeOutputs pointers{&o.audioTrack, &o.videoTrack, &o.width,         &o.height,       &o.frameRate,
                                  &o.channels,   &o.sampleRate, &o.bitsPerSample, &o.audioSeconds, &o.videoSeconds};
  return reportAttributes(reader, pointers) == 0;
}

DecodedVideo decodeVideo(const std::string& path, size_t maxFrames) {
  DecodedVideo out;
  OpenMovie movie(path);
  out.opened = movie.opened();
  if (!out.opened) return out;
  // A failed query leaves `opened` true and `startResult` at -1, with no frames.
  if (!queryAttributes(movie.reader())) return out;
  const AttributeRecords& records = movie.reader().attributes();
  out.width = records.movieInfo.width;
  out.height = records.movieInfo.height;
  out.timeScale = records.videoTrackInfo.timeScale;
  out.frameCount = records.videoTrackInfo.frameCount;
  out.startResult = movie.reader().startVideo(records.movieInfo);
  if (out.startResult == 0) {
    const size_t size = size_t(frameSize420(out.width, out.height));
    // `k` numbers the requests while the limit counts delivered frames: a result other than 0 or 1
    // is recorded and the next `k` is tried.
    for (int32_t k = 0; out.frames.size() < maxFrames; ++k) {
      Frame frame;
      frame.bytes.assign(size, 0);
      int32_t frameSize = 0;
      const int32_t result = movie.reader().nextVideoFrame(k, frame.bytes.data(), frameSize, frame.start,
                                                           frame.duration);
      out.results.push_back(result);
      if (result == 1) break;
      if (result == 0) out.frames.push_back(std::move(frame));
    }
  }
  // Reached after a failed start as well as after a finished stream.
  movie.reader().stopVideo();
  return out;
}

std::vector<std::vector<uint8_t>> ffmpegFrames(const std::string& path, int32_t w, int32_t h,
                                               const std::string& through, std::vector<double>* times,
                                               const std::string& filter) {
  const std::string filters = filter.empty() ? "" : " -vf '" + filter + "'";
  // Passthrough keeps ffmpeg from repeating or dropping frames to even out the rate, which would
  // upset the frame-for-frame comparison.
  const std::vector<uint8_t> all = commandOutput("ffmpeg -v error -nostdin -i '" + path +
                                                 "' -map 0:v:0 -fps_mode passthrough" + filters +
                                                 " -f rawvideo -pix_fmt " + through + " -");
  const bool packed = through == "uyvy422";
  // ffmpeg's rows of packed 4:2:2 hold whole pixel pairs; its chroma planes
  // cover an odd last column and row.
  const size_t stride = size_t((w + 1) / 2) * 4;
  const size_t chromaWidth = size_t((w + 1) / 2), chromaHeight = size_t((h + 1) / 2);
  const size_t luma = size_t(w) * h;
  // At 63 × 47 a packed frame takes 128 * 47 = 6016 bytes, a planar one 2961 + 2 * 32 * 24 = 4497.
  const size_t size = packed ? stride * size_t(h) : luma + 2 * chromaWidth * chromaHeight;
  std::vector<std::vector<uint8_t>> frames;
  // A size of 0 would never advance `at`; an incomplete frame at the end of the output is left
  // out.
  for (size_t at = 0; size > 0 && at + size <= all.size(); at += size) {
    std::vector<uint8_t> frame(size_t(frameSize420(w, h)));
    const uint8_t* in = all.data() + at;
    if (packed) {
      convert2vuyTo420(in, ptrdiff_t(stride), w, h, frame.data());
    } else {
      std::copy(in, in + luma, frame.begin());
      // The source's chroma planes are rounded up, the host's rounded down, so the odd last column
      // and row are dropped. At 63 × 47 each row gives 31 of its 32 bytes, and Cr moves from
      // offset 3729 to 2961 + 740 = 3701.
      for (size_t plane = 0; plane < 2; ++plane)
        for (int32_t row = 0; row < h / 2; ++row)
          std::copy_n(in + luma + plane * chromaWidth * chromaHeight + size_t(row) * chromaWidth, w / 2,
                      frame.begin() + long(luma + plane * (luma / 4) + size_t(row) * size_t(w / 2)));
    }
    frames.push_back(std::move(frame));
  }
  if (times) {
    times->clear();
    const std::vector<uint8_t> text = commandOutput(
        "ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp_time -of csv=p=0 '" + path + "'");
    const std::string lines(text.begin(), text.end());
    for (size_t at = 0; at < lines.size();) {
      const size_t end = lines.find('\n', at);
      const std::string line = lines.substr(at, end - at);
      // Frames without a timestamp add nothing, so `times` can be shorter than the frames. Seconds
      // become microseconds: 0.04 gives 40000.
      if (!line.empty() && line != "N/A") times->push_back(std::stod(line) * 1e6);
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  return frames;
}

Planes planesOf(const std::vector<uint8_t>& frame, int32_t w, int32_t h) {
  const size_t luma = size_t(w) * h;
  const size_t chroma = size_t(w / 2) * size_t(h / 2);
  // Cr starts a quarter of the luma size after Cb, which with odd sizes leaves a gap: at 63 × 47,
  // 740 - 713 = 27 bytes that belong to neither plane.
  const size_t cr = luma + luma / 4;
  Planes p;
  p.luma.assign(frame.begin(), frame.begin() + long(luma));
  p.cb.assign(frame.begin() + long(luma), frame.begin() + long(luma + chroma));
  p.cr.assign(frame.begin() + long(cr), frame.begin() + long(cr + chroma));
  return p;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Planes that cannot be compared score 0, below every bound the tests set.
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  // Equal planes would divide by zero below.
  if (sum == 0) return 99;
  // One sample in 100 off by one step gives about 68.1 dB.
  return 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

}  // namespace videotest
