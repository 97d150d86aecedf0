// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/sound_decoder.h"

#include <cmath>
#include <cstring>
#include <limits>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "quicktime/codecs/ffmpeg_handles.h"
#include "quicktime/codecs/ffmpeg_libraries.h"
#include "quicktime/codecs/pcm_reordering.h"
#include "quicktime/codecs/reused_buffers.h"
#include "quicktime/codecs/sound_formats.h"
#include "quicktime/codecs/speech_frames.h"

namespace qt::codecs {
namespace {

// libswresample mixes at most this many channels; no QuickTime sound has more.
constexpr int kMaxChannels = 64;

// The sample format the decoded sound is brought to before it is laid out:
// 24-bit output keeps the upper three bytes of 32-bit samples, 64-bit output
// is made from doubles (libswresample has no conversion to 64-bit integers).
AVSampleFormat stagingFormat(int bits) {
  switch (bits) {
    case 8: return AV_SAMPLE_FMT_U8;
    case 16: return AV_SAMPLE_FMT_S16;
    case 64: return AV_SAMPLE_FMT_DBL;
    default: return AV_SAMPLE_FMT_S32;
  }
}

// A full-scale 1.0 becomes 2^63, one more than int64_t holds, so it is capped before the
// conversion, which has no valid result for it. -1.0 gives exactly the minimum. The first test is
// negated because NaN fails the comparison and so takes that branch.
int64_t doubleToInt64(double value) {
  constexpr double kScale = 9223372036854775808.0;  // 2^63
  const double scaled = value * kScale;
  if (!(scaled > -kScale)) return std::numeric_limits<int64_t>::min();  // NaN too
  if (scaled >= kScale) return std::numeric_limits<int64_t>::max();
  return int64_t(std::llrint(scaled));
}

// Appends `samples` staged samples laid out as `bits`-bit output.
void layOut(const uint8_t* staged, size_t samples, int bits, std::vector<uint8_t>& out) {
  const size_t start = out.size();
  if (bits == 24) {
    out.resize(start + samples * 3);
    uint8_t* to = out.data() + start;
    for (size_t i = 0; i < samples; ++i, to += 3, staged += 4) {
      // Little-endian 0x12345678 is stored as 78 56 34 12; skipping byte 0 leaves 56 34 12, the
      // upper 24 bits.
      to[0] = staged[1];
      to[1] = staged[2];
      to[2] = staged[3];
    }
  } else if (bits == 64) {
    out.resize(start + samples * 8);
    for (size_t i = 0; i < samples; ++i) {
      double value;
      std::memcpy(&value, staged + i * 8, 8);
      const int64_t sample = doubleToInt64(value);
      std::memcpy(out.data() + start + i * 8, &sample, 8);
    }
  } else {
    const size_t bytes = samples * size_t(bits / 8);
    out.insert(out.end(), staged, staged + bytes);
  }
}

const AVCodec* findDecoder(const SoundCodecSetup& setup) {
  if (!loadFfmpeg(FfmpegLibrary::avcodec)) return nullptr;
  const AVCodec* preferred = setup.preferredDecoder ? avcodec_find_decoder_by_name(setup.preferredDecoder) : nullptr;
  return preferred && preferred->id == setup.codec ? preferred : avcodec_find_decoder(setup.codec);
}

// Sound frames in buffers that come back: FFmpeg's own start afresh, zeroed,
// whenever a frame holds another number of samples than the last, which
// packets of PCM of uneven chunks do by turns.
int reusedFrameBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
  const int channels = frame->ch_layout.nb_channels;
  const auto format = AVSampleFormat(frame->format);
  const int planes = av_sample_fmt_is_planar(format) ? channels : 1;
  if (channels <= 0 || planes > AV_NUM_DATA_POINTERS) return avcodec_default_get_buffer2(context, frame, flags);
  const int bytes = av_samples_get_buffer_size(nullptr, channels, frame->nb_samples, format, 0);
  if (bytes < 0) return bytes;
  frame->buf[0] = static_cast<ReusedBuffers*>(context->opaque)->get(size_t(bytes) + AV_INPUT_BUFFER_PADDING_SIZE);
  if (!frame->buf[0]) return AVERROR(ENOMEM);
  const int filled = av_samples_fill_arrays(frame->data, &frame->linesize[0], frame->buf[0]->data, channels,
                                            frame->nb_samples, format, 0);
  if (filled < 0) return filled;
  frame->extended_data = frame->data;
  return 0;
}

// The coded channels and rate: the codec's own where it states them, else the description's.
int codedChannels(const SoundInput& input, const SoundCodecSetup& setup) {
  return setup.channels ? setup.channels : input.channels;
}
uint32_t codedRate(const SoundInput& input, const SoundCodecSetup& setup) {
  return setup.sampleRate ? setup.sampleRate : input.sampleRate;
}

// `frames`, when given, holds the decoded frames; it must outlive the context.
CodecContextPtr openContext(const SoundInput& input, const SoundCodecSetup& setup, ReusedBuffers* frames = nullptr) {
  const AVCodec* codec = findDecoder(setup);
  if (!codec || setup.incomplete) return nullptr;
  CodecContextPtr context(allocateQuietContext(codec));
  if (!context) return nullptr;
  if (frames && (codec->capabilities & AV_CODEC_CAP_DR1)) {
    context->opaque = frames;
    context->get_buffer2 = reusedFrameBuffer;
  }
  const int channels = codedChannels(input, setup);
  const uint32_t rate = codedRate(input, setup);
  if (channels < 0 || channels > kMaxChannels || rate > uint32_t(std::numeric_limits<int>::max())) return nullptr;
  if (channels > 0) av_channel_layout_default(&context->ch_layout, channels);
  context->sample_rate = int(rate);
  context->block_align = setup.blockAlign;
  context->bits_per_coded_sample = setup.codedBits ? setup.codedBits : input.sampleSize;
  context->thread_count = 1;  // sound decoders gain nothing from threads
  if (!setup.extradata.empty()) {
    context->extradata = static_cast<uint8_t*>(av_mallocz(setup.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!context->extradata) return nullptr;
    std::memcpy(context->extradata, setup.extradata.data(), setup.extradata.size());
    context->extradata_size = int(setup.extradata.size());
  }
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
  return context;
}

// Hands `size` bytes to the decoder as one packet, in padded memory as it
// needs, from `buffers` when given.
int sendBytes(AVCodecContext* context, AVPacket* packet, const uint8_t* data, size_t size,
              ReusedBuffers* buffers = nullptr) {
  if (size > size_t(std::numeric_limits<int>::max() - AV_INPUT_BUFFER_PADDING_SIZE)) return AVERROR(EINVAL);
  av_packet_unref(packet);
  if (buffers) {
    packet->buf = buffers->get(size + AV_INPUT_BUFFER_PADDING_SIZE);
    if (!packet->buf) return AVERROR(ENOMEM);
    packet->data = packet->buf->data;
    packet->size = int(size);
    std::memset(packet->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  } else if (av_new_packet(packet, int(size)) < 0) {
    return AVERROR(ENOMEM);
  }
  std::memcpy(packet->data, data, size);
  return avcodec_send_packet(context, packet);
}

}  // namespace

bool canDecode(const SoundInput& input) {
  const std::optional<SoundCodecSetup> setup = soundCodecSetup(input);
  if (!setup) return false;
  // Integer PCM is read without asking FFmpeg, which has a decoder for every
  // layout of it (for output that the reordering does not give).
  if (setup->uncompressed && isIntegerPcm(setup->codec)) return true;
  return findDecoder(*setup) != nullptr;
}

bool packetsDecodeAlone(const SoundInput& input) {
  const std::optional<SoundCodecSetup> setup = soundCodecSetup(input);
  if (!setup) return false;
  // FFmpeg numbers every PCM layout and the laws first among the sound codecs, before ADPCM.
  const bool pcm = setup->codec >= AV_CODEC_ID_FIRST_AUDIO && setup->codec < AV_CODEC_ID_ADPCM_IMA_QT;
  return pcm || setup->codec == AV_CODEC_ID_ALAC;
}

bool isSupportedPcmBits(int bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32 || bits == 64; }

struct SoundDecoder::Session {
  ReusedBuffers packets, frames;  // first, to outlive what holds their buffers
  CodecContextPtr context;
  PacketPtr packet;
  FramePtr frame;
  PcmLayout output;
  AVSampleFormat staging = AV_SAMPLE_FMT_NONE;
  ResampleContextPtr resampler;
  // The decoded format the resampler was made for.
  int fromFormat = AV_SAMPLE_FMT_NONE;
  int fromChannels = 0;
  int fromRate = 0;
  std::vector<uint8_t> staged;
  // Integer PCM delivered as it is coded but for its byte order: it bypasses the decoder.
  std::optional<PcmReordering> reordering;
  AVCodecID codec = AV_CODEC_ID_NONE;
  bool gaveSound = false;  // the last packet decoded to some sound

  bool decodePacket(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
  bool appendSilence(int samples, std::vector<uint8_t>& out);
  bool receiveFrames(std::vector<uint8_t>& out);
  bool append(const AVFrame& decoded, std::vector<uint8_t>& out);
  bool convert(const uint8_t* const* planes, int frames, std::vector<uint8_t>& out);
  bool prepareResampler(const AVFrame& decoded);
  bool passesStraight(const AVFrame& decoded) const {
    return decoded.format == staging && decoded.ch_layout.nb_channels == output.channels &&
           (output.sampleRate == 0 || decoded.sample_rate == int(output.sampleRate)) && !resampler;
  }
};

bool SoundDecoder::Session::decodePacket(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  gaveSound = false;
  int result = sendBytes(context.get(), packet.get(), data, size, &packets);
  // A decoder that still holds frames takes the packet once they are out.
  if (result == AVERROR(EAGAIN)) {
    if (!receiveFrames(out)) return false;
    result = avcodec_send_packet(context.get(), packet.get());
  }
  if (result == AVERROR(ENOMEM) || result == AVERROR_EOF) return false;
  // Any other failure is a packet that does not decode: it is dropped.
  return receiveFrames(out);
}

bool SoundDecoder::Session::receiveFrames(std::vector<uint8_t>& out) {
  for (;;) {
    const int result = avcodec_receive_frame(context.get(), frame.get());
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) return result != AVERROR(ENOMEM);
    gaveSound = gaveSound || frame->nb_samples > 0;
    const bool appended = append(*frame, out);
    av_frame_unref(frame.get());
    if (!appended) return false;
  }
}

// Silence in the decoder's own format, through the same conversion as its
// sound. The speech decoders give floating-point samples, zero bytes of which
// are silence.
bool SoundDecoder::Session::appendSilence(int samples, std::vector<uint8_t>& out) {
  const FramePtr silence(av_frame_alloc());
  if (!silence) return false;
  const int channels = context->ch_layout.nb_channels;
  silence->format = context->sample_fmt;
  silence->nb_samples = samples;
  silence->sample_rate = context->sample_rate;
  av_channel_layout_default(&silence->ch_layout, channels);
  if (av_frame_get_buffer(silence.get(), 0) < 0) return false;
  const int planes = av_sample_fmt_is_planar(context->sample_fmt) ? channels : 1;
  for (int plane = 0; plane < planes; ++plane)
    std::memset(silence->extended_data[plane], 0, size_t(silence->linesize[0]));
  return append(*silence, out);
}

bool SoundDecoder::Session::append(const AVFrame& decoded, std::vector<uint8_t>& out) {
  if (decoded.nb_samples <= 0) return true;
  if (passesStraight(decoded)) {
    layOut(decoded.extended_data[0], size_t(decoded.nb_samples) * size_t(output.channels), output.sampleBits, out);
    return true;
  }
  if (!prepareResampler(decoded)) return false;
  return convert(decoded.extended_data, decoded.nb_samples, out);
}

bool SoundDecoder::Session::prepareResampler(const AVFrame& decoded) {
  const int channels = decoded.ch_layout.nb_channels;
  // Sound of a rate that the 16.16 field cannot hold comes without one: it
  // keeps its rate, so any rate on both sides converts its samples alone.
  constexpr int kUntoldRate = 48000;
  const int rate = decoded.sample_rate > 0 ? decoded.sample_rate : output.sampleRate == 0 ? kUntoldRate : 0;
  if (resampler && decoded.format == fromFormat && channels == fromChannels && rate == fromRate) return true;
  if (channels <= 0 || channels > kMaxChannels || rate <= 0) return false;
  // Layouts by channel count alone: the same count converts samples without mixing them.
  AVChannelLayout from{}, to{};
  av_channel_layout_default(&from, channels);
  av_channel_layout_default(&to, output.channels);
  SwrContext* made = nullptr;
  const int toRate = output.sampleRate ? int(output.sampleRate) : rate;
  const int result =
      swr_alloc_set_opts2(&made, &to, staging, toRate, &from, AVSampleFormat(decoded.format), rate, 0, nullptr);
  ResampleContextPtr context(made);
  if (result < 0 || swr_init(context.get()) < 0) return false;
  resampler = std::move(context);
  fromFormat = decoded.format;
  fromChannels = channels;
  fromRate = rate;
  return true;
}

bool SoundDecoder::Session::convert(const uint8_t* const* planes, int frames, std::vector<uint8_t>& out) {
  // An upper bound that includes samples held from earlier calls; swr_convert returns the true
  // number, and only that many are laid out. Null planes with 0 frames make it release what it
  // holds.
  const int capacity = swr_get_out_samples(resampler.get(), frames);
  if (capacity < 0) return false;
  if (capacity == 0) return true;
  const size_t bytes = size_t(capacity) * size_t(output.channels) * size_t(av_get_bytes_per_sample(staging));
  staged.resize(bytes);
  uint8_t* target = staged.data();
  const int made = swr_convert(resampler.get(), &target, capacity, const_cast<const uint8_t**>(planes), frames);
  if (made < 0) return false;
  layOut(staged.data(), size_t(made) * size_t(output.channels), output.sampleBits, out);
  return true;
}

SoundDecoder::SoundDecoder(std::unique_ptr<Session> session) : session_(std::move(session)) {}
SoundDecoder::~SoundDecoder() = default;

std::unique_ptr<SoundDecoder> SoundDecoder::open(const SoundInput& input, const PcmLayout& output) {
  if (!isSupportedPcmBits(output.sampleBits) || output.channels <= 0 || output.channels > kMaxChannels ||
      output.sampleRate > uint32_t(std::numeric_limits<int>::max()))
    return nullptr;
  const std::optional<SoundCodecSetup> setup = soundCodecSetup(input);
  if (!setup) return nullptr;
  auto session = std::make_unique<Session>();
  session->output = output;
  session->staging = stagingFormat(output.sampleBits);
  if (setup->uncompressed && !setup->incomplete) {
    const int channels = codedChannels(input, *setup);
    const uint32_t rate = codedRate(input, *setup);
    if (channels == output.channels && (output.sampleRate == 0 || rate == output.sampleRate))
      session->reordering = pcmReordering(setup->codec, output.sampleBits, channels);
    // Without a decoder, and so without loading FFmpeg.
    if (session->reordering) return std::unique_ptr<SoundDecoder>(new SoundDecoder(std::move(session)));
  }
  if (!loadFfmpeg(FfmpegLibrary::avcodec) || !loadFfmpeg(FfmpegLibrary::swresample)) return nullptr;
  session->packet.reset(av_packet_alloc());
  session->frame.reset(av_frame_alloc());
  session->context = openContext(input, *setup, &session->frames);
  if (!session->context || !session->packet || !session->frame) return nullptr;
  session->codec = setup->codec;
  return std::unique_ptr<SoundDecoder>(new SoundDecoder(std::move(session)));
}

bool SoundDecoder::decode(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  Session& s = *session_;
  if (s.reordering) {
    appendReordered(*s.reordering, data, size, out);
    return true;
  }
  if (size == 0) return true;
  if (!splitsSpeechFrames(s.codec, size)) return s.decodePacket(data, size, out);
  // A header that names no frame, or a frame cut short, ends the packet.
  for (size_t at = 0; at < size;) {
    const size_t frame = speechFrameBytes(s.codec, data + at, size - at);
    if (frame == 0) break;
    if (!s.decodePacket(data + at, frame, out)) return false;
    // A frame that decodes to nothing (narrow-band AMR's comfort noise and
    // no-data frames) still lasts its time: the frames after it keep theirs.
    if (!s.gaveSound && !s.appendSilence(speechFrameSamples(s.codec), out)) return false;
    at += frame;
  }
  return true;
}

void SoundDecoder::drain(std::vector<uint8_t>& out) {
  Session& s = *session_;
  if (!s.context) return;  // the reordering holds nothing back
  if (avcodec_send_packet(s.context.get(), nullptr) >= 0) s.receiveFrames(out);
  if (s.resampler) s.convert(nullptr, 0, out);
}

bool decodedFormat(const SoundInput& input, const uint8_t* firstPacket, size_t packetSize, int& channels,
                   uint32_t& sampleRate) {
  const std::optional<SoundCodecSetup> setup = soundCodecSetup(input);
  if (!setup) return false;
  if (setup->uncompressed) {
    channels = codedChannels(input, *setup);
    sampleRate = codedRate(input, *setup);
    return channels > 0 && channels <= kMaxChannels && sampleRate > 0;
  }
  const CodecContextPtr context = openContext(input, *setup);
  if (!context) return false;
  channels = context->ch_layout.nb_channels;
  sampleRate = uint32_t(std::max(context->sample_rate, 0));
  const PacketPtr packet(av_packet_alloc());
  const FramePtr frame(av_frame_alloc());
  if (packet && frame && firstPacket && packetSize > 0 &&
      sendBytes(context.get(), packet.get(), firstPacket, packetSize) >= 0 &&
      avcodec_receive_frame(context.get(), frame.get()) >= 0) {
    channels = frame->ch_layout.nb_channels;
    sampleRate = uint32_t(std::max(frame->sample_rate, 0));
  }
  // A codec that tells nothing keeps the description's values.
  if (channels <= 0) channels = input.channels;
  if (sampleRate == 0) sampleRate = input.sampleRate;
  return channels > 0 && channels <= kMaxChannels && sampleRate > 0;
}

}  // namespace qt::codecs
