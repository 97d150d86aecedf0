// SPDX-License-Identifier: LGPL-2.1-or-later
// FFmpeg's own decoding of sound packets, the oracle that tests hold the
// library's sound decoding against.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

// Decodes the packets in turn with FFmpeg's decoder of `codec` at 44.1 kHz,
// calling `each` with every frame it gives; an empty packet is skipped.
template <typename Each>
void decodeWithFfmpeg(AVCodecID codec, int channels, const std::vector<std::vector<uint8_t>>& packets, Each each) {
  const AVCodec* decoder = avcodec_find_decoder(codec);
  AVCodecContext* context = avcodec_alloc_context3(decoder);
  av_channel_layout_default(&context->ch_layout, channels);
  context->sample_rate = 44100;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (avcodec_open2(context, decoder, nullptr) == 0)
    for (const std::vector<uint8_t>& bytes : packets) {
      if (bytes.empty() || av_new_packet(packet, int(bytes.size())) < 0) continue;
      std::memcpy(packet->data, bytes.data(), bytes.size());
      if (avcodec_send_packet(context, packet) == 0)
        while (avcodec_receive_frame(context, frame) == 0) {
          each(*frame);
          av_frame_unref(frame);
        }
      av_packet_unref(packet);
    }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
}
