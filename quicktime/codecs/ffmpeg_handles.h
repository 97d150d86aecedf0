// Owners for FFmpeg's objects, so that every codec session frees what it made
// on every path out of it.
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/vorbis_parser.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace qt::codecs {

struct CodecContextFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleContextFree {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct ResampleContextFree {
  void operator()(SwrContext* context) const { swr_free(&context); }
};

struct VorbisParserFree {
  void operator()(AVVorbisParseContext* parser) const { av_vorbis_parse_free(&parser); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using ScaleContextPtr = std::unique_ptr<SwsContext, ScaleContextFree>;
using ResampleContextPtr = std::unique_ptr<SwrContext, ResampleContextFree>;
using VorbisParserPtr = std::unique_ptr<AVVorbisParseContext, VorbisParserFree>;

}  // namespace qt::codecs
