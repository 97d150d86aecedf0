// SPDX-License-Identifier: LGPL-2.1-or-later
// Owners for FFmpeg's objects, so that every codec session frees what it made
// on every path out of it.
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "quicktime/core/worker_thread.h"

namespace qt::codecs {

// A codec or scaling context may have threads of FFmpeg's, which freeing it
// wakes and joins: past a process's exit they have gone, and the context is
// left to the process's end.
struct CodecContextFree {
  void operator()(AVCodecContext* context) const {
    if (!workersHaveEnded()) avcodec_free_context(&context);
  }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct BufferFree {
  void operator()(AVBufferRef* buffer) const { av_buffer_unref(&buffer); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleContextFree {
  void operator()(SwsContext* context) const {
    if (!workersHaveEnded()) sws_freeContext(context);
  }
};
struct ResampleContextFree {
  void operator()(SwrContext* context) const { swr_free(&context); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using BufferPtr = std::unique_ptr<AVBufferRef, BufferFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using ScaleContextPtr = std::unique_ptr<SwsContext, ScaleContextFree>;
using ResampleContextPtr = std::unique_ptr<SwrContext, ResampleContextFree>;

// A codec context of the library's own, which keeps its log lines to itself:
// FFmpeg raises the level of each line a context logs by the context's offset,
// and this one lifts them past every level, so that FFmpeg's own log callback
// (and any callback that honours av_log_get_level) drops them. The process's
// log level and callback stay as the host set them, and every other line of
// the process passes as before. Threads copy the offset with the context.
inline AVCodecContext* allocateQuietContext(const AVCodec* codec) {
  // Past AV_LOG_TRACE from any level, and within the low byte, which is all
  // that FFmpeg's callback reads of the level.
  constexpr int kPastEveryLevel = 128;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (context) context->log_level_offset = kPastEveryLevel;
  return context;
}

}  // namespace qt::codecs
