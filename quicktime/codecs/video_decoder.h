// SPDX-License-Identifier: LGPL-2.1-or-later
// A decoder session for one video sample description: samples in, pictures
// out in display order, each carrying the tag of the sample it came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "quicktime/codecs/decoded_picture.h"
#include "quicktime/core/mac_types.h"

struct AVFrame;

namespace qt::codecs {

struct VideoDecoderSetup {
  FourCharCode format = 0;
  int width = 0;   // of the coded picture, as the description gives it
  int height = 0;
  int depth = 24;  // bits per pixel, as the description gives it
  std::vector<uint8_t> extradata;  // the decoder configuration ('avcC', 'hvcC', 'esds'...)
  std::vector<uint32_t> palette;   // 0xAARRGGBB entries for palettised formats, else empty
};

// One decoded picture; it keeps the decoder's buffers alive while it exists.
class DecodedFrame {
 public:
  struct Release {
    void operator()(AVFrame* frame) const;
  };

  DecodedFrame() = default;
  explicit DecodedFrame(AVFrame* frame) : frame_(frame) {}

  int64_t tag() const;
  PictureView view() const;
  // Another reference to the same picture, sharing its buffers; empty
  // without memory.
  DecodedFrame share() const;
  explicit operator bool() const { return frame_ != nullptr; }

 private:
  std::unique_ptr<AVFrame, Release> frame_;
};

class VideoDecoder {
 public:
  // noCodecErr for a format without a decoder here, codecErr when the decoder
  // refuses the setup, memFullErr without memory.
  [[nodiscard]] static OSErr open(const VideoDecoderSetup& setup, std::unique_ptr<VideoDecoder>& decoder);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // A buffer for the next sample of `size` bytes, padded as the decoder
  // needs; null without memory. Fill it, then call decode().
  uint8_t* sampleBuffer(size_t size);
  // Decodes the sample last put in sampleBuffer(), tagged `tag`; `sync` marks
  // a sample that needs no other to decode. The pictures
  // that come out are appended to `out`. codecErr when the decoder refuses
  // the sample, which gives no picture then; the session goes on.
  [[nodiscard]] OSErr decode(int64_t tag, bool sync, std::deque<DecodedFrame>& out);
  // No more samples: the pictures the decoder still holds come out.
  void drain(std::deque<DecodedFrame>& out);
  // Forgets every sample sent, for a new start at a sync sample.
  void reset();

 private:
  struct Session;
  explicit VideoDecoder(std::unique_ptr<Session> session);
  // FFmpeg's decoder for the session's setup.
  [[nodiscard]] static OSErr openFfmpegDecoder(Session& session);
  void receive(std::deque<DecodedFrame>& out);
  [[nodiscard]] OSErr decodeWithFfmpeg(int64_t tag, bool sync, std::deque<DecodedFrame>& out);
  // The JPEG pictures decoded on several threads: the sample goes to them,
  // and the oldest come out once every thread has one.
  [[nodiscard]] OSErr decodeOnThreads(int64_t tag, bool sync, std::deque<DecodedFrame>& out);
  // The oldest of them, through FFmpeg's decoder when libjpeg-turbo left it.
  [[nodiscard]] OSErr takeDecoded(std::deque<DecodedFrame>& out);

  std::unique_ptr<Session> session_;
};

}  // namespace qt::codecs
