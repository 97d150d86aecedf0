// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/sound_encoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include "quicktime/codecs/codec_threads.h"
#include "quicktime/codecs/ffmpeg_handles.h"
#include "quicktime/codecs/ffmpeg_libraries.h"
#include "quicktime/codecs/mace_encoder.h"
#include "quicktime/codecs/qdm2_encoder.h"
#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"

namespace qt::codecs {
namespace {

// Turns blocks of host sound, 8-bit unsigned or 16-bit little-endian, into packets of the formats
// listed in kFormats. open() picks the table row and builds what it needs: a resampler when rate
// or channel count changes, and a MACE, QDM2 or libavcodec coder for the compressed layouts.
// convert() widens a block to 16 bits, resamples it if needed and queues it in the session's
// samples, from which emit() codes the whole packets and leaves the remainder for the next block.
// finish() comes once after the last block: it empties the resampler and fills the last packets
// with silence. The received and emitted counters tell how much silence that takes.
constexpr OSErr kBadFormat = -206;  // the Sound Manager's badFormat
constexpr int kMaxChannels = 8;
constexpr uint32_t kImaFrames = 64;  // frames in one 'ima4' packet
// The size for one channel, as in the other rows of the table: a stereo packet takes 68 bytes.
constexpr uint32_t kImaPacketBytes = 34;

// compressed: by libavcodec; mace3, mace6, qdm2: by our own encoders, where FFmpeg has none.
enum class Layout { bigEndian16, littleEndian16, signed8, unsigned8, compressed, mace3, mace6, qdm2 };

// One coding of a format. The codec is set only for rows that go through libavcodec, and open()
// tests it to decide whether to create an encoder context.
struct FormatRow {
  OSType format;
  int32_t bits;  // 0: any size, the format's own
  Layout layout;
  AVCodecID codec;
  // Frames per packet, but bytes per packet of a single channel; users of the byte size multiply
  // it by the channel count.
  SoundPacking packing;
};

// The linear rows have one frame per packet, which emit() relies on when it counts their samples
// as packets times channels.
const FormatRow kFormats[] = {
    {fourcc("twos"), 16, Layout::bigEndian16, AV_CODEC_ID_NONE, {1, 2, 2}},
    {fourcc("twos"), 8, Layout::signed8, AV_CODEC_ID_NONE, {1, 1, 1}},
    {fourcc("sowt"), 16, Layout::littleEndian16, AV_CODEC_ID_NONE, {1, 2, 2}},
    {fourcc("raw "), 8, Layout::unsigned8, AV_CODEC_ID_NONE, {1, 1, 1}},
    // Uncompressed sound: offset binary at 8 bits, big-endian two's complement at 16.
    {fourcc("NONE"), 16, Layout::bigEndian16, AV_CODEC_ID_NONE, {1, 2, 2}},
    {fourcc("NONE"), 8, Layout::unsigned8, AV_CODEC_ID_NONE, {1, 1, 1}},
    {fourcc("ulaw"), 0, Layout::compressed, AV_CODEC_ID_PCM_MULAW, {1, 1, 2}},
    {fourcc("alaw"), 0, Layout::compressed, AV_CODEC_ID_PCM_ALAW, {1, 1, 2}},
    {fourcc("ima4"), 0, Layout::compressed, AV_CODEC_ID_ADPCM_IMA_QT, {kImaFrames, kImaPacketBytes, 2}},
    {fourcc("MAC3"), 0, Layout::mace3, AV_CODEC_ID_NONE, {MaceEncoder::kFramesPerPacket, 2, 2}},
    {fourcc("MAC6"), 0, Layout::mace6, AV_CODEC_ID_NONE, {MaceEncoder::kFramesPerPacket, 1, 2}},
    {fourcc("QDM2"), 0, Layout::qdm2, AV_CODEC_ID_NONE,
     {Qdm2Encoder::kFramesPerPacket, Qdm2Encoder::kChannelPacketBytes, 2}},
};

// A row with 0 bits accepts any size, while the others need an exact match: 'twos' is found at 8
// and 16 bits but gives null at 24. Callers treat null as an unknown format.
const FormatRow* findFormat(OSType format, int32_t bits) {
  for (const FormatRow& row : kFormats)
    if (row.format == format && (row.bits == 0 || row.bits == bits)) return &row;
  return nullptr;
}

AVChannelLayout layoutOf(int channels) {
  AVChannelLayout layout{};
  av_channel_layout_default(&layout, channels);
  return layout;
}

}  // namespace

// Leaves `packing` untouched when it returns false.
bool soundPacking(OSType format, int32_t bits, SoundPacking& packing) {
  const FormatRow* row = findFormat(format, bits);
  if (row) packing = row->packing;
  return row != nullptr;
}

// Gives the flags of the linear layouts only, for instance 2 + 4 + 8 = 14 for 16-bit 'twos' and 4
// + 8 = 12 for 'sowt'. For a compressed or unknown format it returns false and leaves `flags` as
// it was.
bool linearPcmFlags(OSType format, int32_t bits, uint32_t& flags) {
  constexpr uint32_t kBigEndian = 2, kSigned = 4, kPacked = 8;
  const FormatRow* row = findFormat(format, bits);
  if (!row) return false;
  switch (row->layout) {
    case Layout::bigEndian16: flags = kBigEndian | kSigned | kPacked; return true;
    case Layout::littleEndian16:
    case Layout::signed8: flags = kSigned | kPacked; return true;
    // FFmpeg marks unsigned 8-bit sound big-endian, which one byte does not need.
    case Layout::unsigned8: flags = kBigEndian | kPacked; return true;
    case Layout::compressed:
    case Layout::mace3:
    case Layout::mace6:
    case Layout::qdm2: break;
  }
  return false;
}

// A format missing from the table gets the general limit too, so this does not tell whether a
// format is known; open() checks the row first.
int maxSoundChannels(OSType format) {
  if (format == fourcc("QDM2")) return Qdm2Encoder::kMaxChannels;
  return format == fourcc("MAC3") || format == fourcc("MAC6") ? MaceEncoder::kMaxChannels : kMaxChannels;
}

// Only QDM2 has a configuration here; other formats give an empty vector. The channel range is
// checked before a temporary encoder is built just to ask for its configuration.
std::vector<uint8_t> soundConfiguration(const SoundEncoderSettings& settings) {
  const FormatRow* row = findFormat(settings.format, settings.bits);
  if (!row || row->layout != Layout::qdm2 || settings.channels < 1 || settings.channels > Qdm2Encoder::kMaxChannels)
    return {};
  return Qdm2Encoder(settings.channels, settings.rate).configuration();
}

// An estimate with slack for what the resampler and the queue hold over from earlier blocks, or 0
// for an unknown format or a source rate of 0.
size_t maxSoundOutputBytes(const SoundEncoderSettings& settings, uint32_t frames) {
  const FormatRow* row = findFormat(settings.format, settings.bits);
  if (!row || settings.sourceRate == 0) return 0;
  const uint32_t perPacket = row->packing.samplesPerPacket;
  // The product is taken in 64 bits, as frames times rate can pass 32. For 1024 frames from 44100
  // to 22050 Hz in 'ima4' this is 512 + 64 + 128 = 704 frames; the next line makes that 11 + 1 =
  // 12 packets, or 816 bytes in stereo.
  const uint64_t outFrames = uint64_t(frames) * settings.rate / settings.sourceRate + 64 + 2 * perPacket;
  return size_t((outFrames / perPacket + 1) * row->packing.bytesPerPacket * uint64_t(settings.channels));
}

struct SoundEncoder::Session {
  SoundEncoderSettings settings;
  const FormatRow* row = nullptr;
  ResampleContextPtr resampler;  // null when rate and channels stay
  CodecContextPtr codec;         // the compressed formats
  std::unique_ptr<MaceEncoder> mace;
  std::unique_ptr<Qdm2Encoder> qdm2;
  FramePtr frame;
  PacketPtr packet;
  std::vector<int16_t> samples;  // converted source, interleaved, waiting for whole packets
  // Frames dropped where the sound starts, as many as the encoder's decoder
  // plays late, so that it plays in step with the source.
  uint32_t leadFrames = 0;
  // Counting the dropped frames as well makes the final silence replace them at the end, so the
  // encoder gets enough input for the tail of the sound.
  uint64_t received = 0;  // converted frames, those dropped included
  uint64_t emitted = 0;   // packets
  // Buffers kept from block to block, so that a block allocates nothing once they have grown.
  std::vector<int16_t> widened;
  std::vector<int16_t> resampled;

  int channels() const { return settings.channels; }
  uint32_t packetFrames() const { return row->packing.samplesPerPacket; }
  uint32_t packetBytes() const { return row->packing.bytesPerPacket * uint32_t(channels()); }

  // Brings the source to 16-bit samples in the source's own channel count; mixing to the output
  // channels is left to the resampler.
  void widen(const uint8_t* in, uint32_t frames, std::vector<int16_t>& out) const;
  void take(const int16_t* in, size_t frames);
  OSErr resample(const int16_t* in, uint32_t frames, bool flushing);
  // Codes the whole packets queued and reports their count and bytes, which are both 0 when less
  // than one packet waits.
  OSErr emit(uint8_t* out, bool flushing, uint32_t& packets, uint32_t& bytes);
  // Packets that one encoder call may code together: a codec of variable frame
  // size (the sample laws) codes each sample alone, so a run of packets is the
  // same bytes as each packet on its own, without a call per sample.
  uint32_t packetsPerCall() const {
    const bool variable = codec->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    // For the sample laws, with one frame per packet, this gives 4096 packets a call; a codec of
    // fixed frame size gets one. open() sizes the frame's buffer by the same product, so the two
    // must stay in step.
    return variable ? std::max(1u, kBatchFrames / packetFrames()) : 1;
  }
  // `count` must not exceed packetsPerCall(), the number of packets the frame's buffer holds.
  OSErr encodePackets(const int16_t* in, uint32_t count, uint8_t* out, uint32_t& bytes);

  static constexpr uint32_t kBatchFrames = 4096;
};

void SoundEncoder::Session::widen(const uint8_t* in, uint32_t frames, std::vector<int16_t>& out) const {
  const size_t count = size_t(frames) * size_t(settings.sourceChannels);
  out.resize(count);
  if (settings.sourceBits == 8) {
    // Unsigned bytes are centred on 128: 128 becomes 0, 0 becomes -32768 and 255 becomes 32512.
    for (size_t i = 0; i < count; ++i) out[i] = int16_t((int(in[i]) - 128) * 256);
  } else {
    // Assembled from single bytes, so the result depends neither on the host's byte order nor on
    // the alignment of `in`.
    for (size_t i = 0; i < count; ++i) out[i] = int16_t(uint16_t(in[2 * i]) | uint16_t(in[2 * i + 1]) << 8);
  }
}

// Queues converted frames, first using up the lead that is to be dropped. The lead may span
// several blocks: with 100 frames to drop, a block of 60 is dropped whole and leaves 40 for the
// next.
void SoundEncoder::Session::take(const int16_t* in, size_t frames) {
  const size_t dropped = std::min<size_t>(leadFrames, frames);
  leadFrames -= uint32_t(dropped);
  received += frames;
  const size_t n = size_t(channels());
  samples.insert(samples.end(), in + dropped * n, in + frames * n);
}

OSErr SoundEncoder::Session::resample(const int16_t* in, uint32_t frames, bool flushing) {
  // An upper bound on what the resampler can give, counting the input it has buffered, with a
  // little room to spare; only the frames it really made are taken below.
  const int room = swr_get_out_samples(resampler.get(), int(frames)) + 16;
  if (room < 0) return codecErr;
  resampled.resize(size_t(room) * size_t(channels()));
  // Interleaved samples take a single plane whatever the channel count, so one pointer for each
  // side is enough.
  uint8_t* outPlanes[] = {reinterpret_cast<uint8_t*>(resampled.data())};
  const uint8_t* inPlanes[] = {reinterpret_cast<const uint8_t*>(in)};
  // A null input with no frames tells libswresample that the sound has ended, and it then gives
  // out the samples held in its filter.
  const int got = swr_convert(resampler.get(), outPlanes, room, flushing ? nullptr : inPlanes, flushing ? 0 : int(frames));
  if (got < 0) return codecErr;
  take(resampled.data(), size_t(got));
  return noErr;
}

OSErr SoundEncoder::Session::encodePackets(const int16_t* in, uint32_t packets, uint8_t* out, uint32_t& bytes) {
  // A copy that make_writable may make takes the frame's size: the whole buffer's.
  frame->nb_samples = int(packetsPerCall() * packetFrames());
  // The encoder may still hold a reference to the buffer of the last call, and writing into it
  // would change samples under its hands.
  if (av_frame_make_writable(frame.get()) < 0) return memFullErr;
  const int n = channels();
  // Read from the same first entry of the codec's list that open() set as the context's sample
  // format.
  const bool planar = codec->codec->sample_fmts && av_sample_fmt_is_planar(codec->codec->sample_fmts[0]);
  const uint32_t count = packets * packetFrames();
  frame->nb_samples = int(count);
  for (uint32_t i = 0; i < count; ++i)
    for (int c = 0; c < n; ++c) {
      int16_t* plane = reinterpret_cast<int16_t*>(frame->data[planar ? c : 0]);
      // In stereo, frame 5 of the second channel is read from index 11 and goes to index 5 of
      // plane 1, or to index 11 of plane 0 when the codec takes interleaved samples.
      plane[planar ? i : i * uint32_t(n) + uint32_t(c)] = in[i * uint32_t(n) + uint32_t(c)];
    }
  av_packet_unref(packet.get());
  // One frame must give its packet at once: an encoder that asks for more input before giving any
  // fails here with codecErr.
  if (avcodec_send_frame(codec.get(), frame.get()) < 0 || avcodec_receive_packet(codec.get(), packet.get()) < 0)
    return codecErr;
  std::memcpy(out, packet->data, size_t(packet->size));
  bytes = uint32_t(packet->size);
  return noErr;
}

namespace {

// The host's samples in a linear format's bytes: a loop for each layout, not
// a choice for each sample, so that each loop compiles to vector code.
void layOutLinear(Layout layout, const int16_t* __restrict in, size_t count, uint8_t* __restrict out) {
  // The 8-bit layouts keep the upper byte alone, without rounding. The unsigned one also flips its
  // top bit, so that -32768 becomes 0, 0 becomes 128 and 32767 becomes 255.
  switch (layout) {
    case Layout::bigEndian16:
      for (size_t i = 0; i < count; ++i) out[2 * i] = uint8_t(uint16_t(in[i]) >> 8), out[2 * i + 1] = uint8_t(in[i]);
      break;
    case Layout::littleEndian16:
      for (size_t i = 0; i < count; ++i) out[2 * i] = uint8_t(in[i]), out[2 * i + 1] = uint8_t(uint16_t(in[i]) >> 8);
      break;
    case Layout::signed8:
      for (size_t i = 0; i < count; ++i) out[i] = uint8_t(uint16_t(in[i]) >> 8);
      break;
    default:
      for (size_t i = 0; i < count; ++i) out[i] = uint8_t((uint16_t(in[i]) >> 8) ^ 0x80);
      break;
  }
}

}  // namespace

OSErr SoundEncoder::Session::emit(uint8_t* out, bool flushing, uint32_t& packets, uint32_t& bytes) {
  packets = bytes = 0;
  const size_t n = size_t(channels());
  const uint32_t perPacket = packetFrames();
  // Silence fills the last packets, up to as many as the sound received fills.
  const uint64_t due = (received + perPacket - 1) / perPacket;
  // With 64 frames a packet and 150 received, 3 packets are due; if 2 are out and 22 frames wait,
  // the queue grows to 64 frames. Emitted packets never outnumber those due, so the unsigned
  // difference cannot wrap.
  if (flushing && samples.size() < (due - emitted) * perPacket * n) samples.resize((due - emitted) * perPacket * n, 0);
  // Frames short of a whole packet are not coded now.
  const uint32_t whole = uint32_t(samples.size() / (perPacket * n));
  const int16_t* in = samples.data();
  if (mace) {
    mace->encode(in, whole, out);
    bytes = whole * packetBytes();
  } else if (qdm2) {
    qdm2->encode(in, whole, out);
    bytes = whole * packetBytes();
  } else if (row->layout == Layout::compressed) {
    for (uint32_t p = 0; p < whole;) {
      const uint32_t run = std::min(whole - p, packetsPerCall());
      uint32_t size = 0;
      // Each run is written behind the bytes the encoder has really produced so far, not at a
      // computed packet position.
      if (const OSErr error = encodePackets(in + size_t(p) * perPacket * n, run, out + bytes, size); error != noErr)
        return error;
      bytes += size;
      p += run;
    }
  } else {
    const size_t count = size_t(whole) * n;
    layOutLinear(row->layout, in, count, out);
    // A sample of one channel is a packet's share here: 100 stereo frames of 16-bit 'twos' are 200
    // samples and 400 bytes.
    bytes = uint32_t(count * row->packing.bytesPerPacket);
  }
  packets = whole;
  emitted += whole;
  // Moves the remainder to the front, where the next block is appended to it.
  samples.erase(samples.begin(), samples.begin() + long(size_t(whole) * perPacket * n));
  return noErr;
}

SoundEncoder::SoundEncoder(std::unique_ptr<Session> session) : session_(std::move(session)) {}

SoundEncoder::~SoundEncoder() = default;

std::unique_ptr<SoundEncoder> SoundEncoder::open(const SoundEncoderSettings& settings, OSErr& error) {
  auto session = std::make_unique<Session>();
  session->settings = settings;
  session->row = findFormat(settings.format, settings.bits);
  const bool sourceKnown = settings.sourceBits == 8 || settings.sourceBits == 16;
  // The format is judged first, so an unknown one reports kBadFormat even when the channels or
  // rates are wrong too.
  error = !session->row || !sourceKnown ? kBadFormat
          : settings.channels < 1 || settings.channels > maxSoundChannels(settings.format) || settings.sourceChannels < 1 ||
                  settings.sourceChannels > kMaxChannels || settings.rate == 0 || settings.sourceRate == 0
              ? paramErr
              : noErr;
  if (error != noErr) return nullptr;
  Session& s = *session;
  if (s.row->layout == Layout::mace3 || s.row->layout == Layout::mace6)
    s.mace = std::make_unique<MaceEncoder>(
        s.row->layout == Layout::mace3 ? MaceEncoder::Ratio::threeToOne : MaceEncoder::Ratio::sixToOne,
        settings.channels, conversionThreadCount());
  if (s.row->layout == Layout::qdm2) {
    s.qdm2 = std::make_unique<Qdm2Encoder>(settings.channels, settings.rate);
    // take() drops this many frames from the start of the converted sound.
    s.leadFrames = Qdm2Encoder::kDelay;
  }
  // Sound whose rate and channel count already match skips the resampler, and its widened samples
  // are queued unchanged.
  if (settings.sourceRate != settings.rate || settings.sourceChannels != settings.channels) {
    if (!loadFfmpeg(FfmpegLibrary::swresample)) {
      error = codecErr;
      return nullptr;
    }
    AVChannelLayout in = layoutOf(settings.sourceChannels), out = layoutOf(settings.channels);
    SwrContext* resampler = nullptr;
    if (swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_S16, int(settings.rate), &in, AV_SAMPLE_FMT_S16,
                            int(settings.sourceRate), 0, nullptr) < 0 ||
        swr_init(resampler) < 0) {
      swr_free(&resampler);
      error = codecErr;
      return nullptr;
    }
    s.resampler.reset(resampler);
  }
  if (s.row->codec != AV_CODEC_ID_NONE) {
    // The library must be loaded before any call into it. A library that does not load and an
    // encoder it lacks are reported alike, as a format that cannot be written.
    const AVCodec* codec = loadFfmpeg(FfmpegLibrary::avcodec) ? avcodec_find_encoder(s.row->codec) : nullptr;
    if (!codec) {
      error = kBadFormat;
      return nullptr;
    }
    s.codec.reset(allocateQuietContext(codec));
    s.frame.reset(av_frame_alloc());
    s.packet.reset(av_packet_alloc());
    if (!s.codec || !s.frame || !s.packet) {
      error = memFullErr;
      return nullptr;
    }
    s.codec->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    s.codec->sample_rate = int(settings.rate);
    s.codec->ch_layout = layoutOf(settings.channels);
    s.codec->time_base = {1, int(settings.rate)};
    if (avcodec_open2(s.codec.get(), codec, nullptr) < 0) {
      error = codecErr;
      return nullptr;
    }
    s.frame->format = s.codec->sample_fmt;
    // Format, sample count and channel layout must be set before av_frame_get_buffer, which works
    // out the size of the buffer from them.
    s.frame->nb_samples = int(s.packetsPerCall() * s.packetFrames());
    av_channel_layout_copy(&s.frame->ch_layout, &s.codec->ch_layout);
    if (av_frame_get_buffer(s.frame.get(), 0) < 0) {
      error = memFullErr;
      return nullptr;
    }
  }
  return std::unique_ptr<SoundEncoder>(new SoundEncoder(std::move(session)));
}

// The reference points into the static table, so it stays valid after the encoder is gone.
const SoundPacking& SoundEncoder::packing() const { return session_->row->packing; }

// `out` must have room for all whole packets that this block completes, including frames left from
// earlier ones; maxSoundOutputBytes gives a size for it. A short block can succeed with 0 packets.
OSErr SoundEncoder::convert(const uint8_t* in, uint32_t frames, uint8_t* out, uint32_t& packets, uint32_t& bytes) {
  Session& s = *session_;
  packets = bytes = 0;
  if (!in || !out) return paramErr;
  s.widen(in, frames, s.widened);
  if (s.resampler) {
    if (const OSErr error = s.resample(s.widened.data(), frames, false); error != noErr) return error;
  } else {
    s.take(s.widened.data(), frames);
  }
  return s.emit(out, false, packets, bytes);
}

OSErr SoundEncoder::finish(uint8_t* out, uint32_t& packets, uint32_t& bytes) {
  Session& s = *session_;
  packets = bytes = 0;
  if (!out) return paramErr;
  if (s.resampler) {
    // The resampler's tail has to be queued before the last emit, as it counts towards the packets
    // due and comes before the silence.
    if (const OSErr error = s.resample(nullptr, 0, true); error != noErr) return error;
  }
  return s.emit(out, true, packets, bytes);
}

}  // namespace qt::codecs
