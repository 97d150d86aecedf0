#include "quicktime/codecs/sound_formats.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace qt::codecs {
namespace {

constexpr uint32_t fourcc(const char (&text)[5]) {
  return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
         (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

uint32_t bigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

struct AtomBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;  // header included; 0 when there is no such atom

  std::vector<uint8_t> copy() const { return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>(); }
};

// The first atom of `type` in a run of atoms, header included, looking inside
// a nested 'wave' too. A malformed atom ends the run.
AtomBytes findAtom(const uint8_t* data, size_t size, uint32_t type, int depth = 0) {
  size_t at = 0;
  while (size - at >= 8) {
    const uint32_t atomSize = bigEndian32(data + at);
    const uint32_t atomType = bigEndian32(data + at + 4);
    if (atomSize < 8 || atomSize > size - at) break;
    if (atomType == type) return {data + at, atomSize};
    if (atomType == fourcc("wave") && depth < 2) {
      const AtomBytes inner = findAtom(data + at + 8, atomSize - 8, type, depth + 1);
      if (inner.size != 0) return inner;
    }
    at += atomSize;
  }
  return {};
}

AtomBytes findParameter(const SoundInput& input, uint32_t type) {
  return findAtom(input.parameters.data(), input.parameters.size(), type);
}

// An MPEG-4 descriptor: its tag, then a length of up to four 7-bit groups.
bool readDescriptor(const uint8_t*& p, const uint8_t* end, uint8_t& tag, size_t& length) {
  if (p >= end) return false;
  tag = *p++;
  length = 0;
  for (int i = 0; i < 4; ++i) {
    if (p >= end) return false;
    const uint8_t byte = *p++;
    length = (length << 7) | (byte & 0x7F);
    if (!(byte & 0x80)) break;
  }
  return length <= size_t(end - p);
}

struct ElementaryStream {
  uint8_t objectType = 0;
  std::vector<uint8_t> decoderConfig;
};

// The object type and the decoder-specific configuration of an 'esds' atom
// (header included): ES_Descriptor > DecoderConfigDescriptor > DecoderSpecificInfo.
std::optional<ElementaryStream> parseEsds(const AtomBytes& atom) {
  if (atom.size < 12) return std::nullopt;
  const uint8_t* p = atom.data + 12;  // size, type, version and flags
  const uint8_t* end = atom.data + atom.size;
  uint8_t tag = 0;
  size_t length = 0;
  if (!readDescriptor(p, end, tag, length) || tag != 0x03 || length < 3) return std::nullopt;
  end = p + length;
  const uint8_t flags = p[2];
  p += 3;
  if (flags & 0x80) p += 2;                                  // depends on another stream
  if ((flags & 0x40) && p < end) p += 1 + size_t(*p);        // URL
  if (flags & 0x20) p += 2;                                  // OCR stream
  if (p > end || !readDescriptor(p, end, tag, length) || tag != 0x04 || length < 13) return std::nullopt;
  ElementaryStream stream;
  stream.objectType = p[0];
  const uint8_t* configEnd = p + length;
  p += 13;
  if (readDescriptor(p, configEnd, tag, length) && tag == 0x05) stream.decoderConfig.assign(p, p + length);
  return stream;
}

struct PcmCodecs {
  AVCodecID bigEndian;
  AVCodecID littleEndian;
};

// Signed integer PCM by sample size.
std::optional<PcmCodecs> integerPcm(int bits) {
  switch (bits) {
    case 8: return PcmCodecs{AV_CODEC_ID_PCM_S8, AV_CODEC_ID_PCM_S8};
    case 16: return PcmCodecs{AV_CODEC_ID_PCM_S16BE, AV_CODEC_ID_PCM_S16LE};
    case 24: return PcmCodecs{AV_CODEC_ID_PCM_S24BE, AV_CODEC_ID_PCM_S24LE};
    case 32: return PcmCodecs{AV_CODEC_ID_PCM_S32BE, AV_CODEC_ID_PCM_S32LE};
    default: return std::nullopt;
  }
}

std::optional<PcmCodecs> floatPcm(int bits) {
  if (bits == 32) return PcmCodecs{AV_CODEC_ID_PCM_F32BE, AV_CODEC_ID_PCM_F32LE};
  if (bits == 64) return PcmCodecs{AV_CODEC_ID_PCM_F64BE, AV_CODEC_ID_PCM_F64LE};
  return std::nullopt;
}

// An 'enda' atom of value 1 in the parameters marks little-endian samples.
bool littleEndianParameters(const SoundInput& input) {
  const AtomBytes enda = findParameter(input, fourcc("enda"));
  return enda.size >= 10 && (enda.data[8] | enda.data[9]) != 0;
}

std::optional<AVCodecID> pcmCodec(const SoundInput& input) {
  constexpr uint32_t kFloat = 1, kBigEndian = 2, kSigned = 4;  // 'lpcm' format flags
  const bool little = littleEndianParameters(input);
  std::optional<PcmCodecs> codecs;
  bool littleEndian = little;
  switch (input.format) {
    // Uncompressed sound is offset binary at 8 bits, as 'raw ' is, and 'twos' above.
    case fourcc("NONE"):
      if (input.sampleSize == 8) return AV_CODEC_ID_PCM_U8;
      [[fallthrough]];
    case fourcc("twos"): codecs = integerPcm(input.sampleSize); littleEndian = false; break;
    case fourcc("sowt"): codecs = integerPcm(input.sampleSize); littleEndian = true; break;
    case fourcc("raw "):
      if (input.sampleSize == 8) return AV_CODEC_ID_PCM_U8;
      if (input.sampleSize == 16) return AV_CODEC_ID_PCM_S16BE;
      return std::nullopt;
    case fourcc("in24"): codecs = integerPcm(24); break;
    case fourcc("in32"): codecs = integerPcm(32); break;
    case fourcc("23ni"): codecs = integerPcm(32); littleEndian = true; break;
    case fourcc("fl32"): codecs = floatPcm(32); break;
    case fourcc("fl64"): codecs = floatPcm(64); break;
    case fourcc("lpcm"):
      littleEndian = !(input.linearFlags & kBigEndian);
      if (input.linearFlags & kFloat) {
        codecs = floatPcm(input.sampleSize);
      } else if (input.sampleSize == 8 && !(input.linearFlags & kSigned)) {
        return AV_CODEC_ID_PCM_U8;
      } else {
        codecs = integerPcm(input.sampleSize);
      }
      break;
    default: return std::nullopt;
  }
  if (!codecs) return std::nullopt;
  return littleEndian ? codecs->littleEndian : codecs->bigEndian;
}

struct FixedPacketFormat {
  uint32_t format;
  AVCodecID codec;
  int framesPerPacket;
  int bytesPerChannel;  // of one packet
};

constexpr FixedPacketFormat kFixedPacketFormats[] = {
    {fourcc("ulaw"), AV_CODEC_ID_PCM_MULAW, 1, 1},
    {fourcc("alaw"), AV_CODEC_ID_PCM_ALAW, 1, 1},
    {fourcc("ima4"), AV_CODEC_ID_ADPCM_IMA_QT, 64, 34},
    {fourcc("MAC3"), AV_CODEC_ID_MACE3, 6, 2},
    {fourcc("MAC6"), AV_CODEC_ID_MACE6, 6, 1},
};

const FixedPacketFormat* fixedPacketFormat(uint32_t format) {
  const auto found = std::find_if(std::begin(kFixedPacketFormats), std::end(kFixedPacketFormats),
                                  [format](const FixedPacketFormat& known) { return known.format == format; });
  return found != std::end(kFixedPacketFormats) ? found : nullptr;
}

// FFmpeg's fixed-point MPEG audio decoder, within a unit of the float one.
SoundCodecSetup mpegAudioSetup() {
  SoundCodecSetup setup;
  setup.codec = AV_CODEC_ID_MP3;
  setup.preferredDecoder = "mp3";
  return setup;
}

std::optional<SoundCodecSetup> mpeg4AudioSetup(const SoundInput& input) {
  const std::optional<ElementaryStream> stream = parseEsds(findParameter(input, fourcc("esds")));
  SoundCodecSetup setup;
  // 0x69 and 0x6B are MPEG audio (layers 1 to 3) carried as 'mp4a'.
  if (stream && (stream->objectType == 0x69 || stream->objectType == 0x6B)) return mpegAudioSetup();
  setup.codec = AV_CODEC_ID_AAC;
  if (stream) setup.extradata = stream->decoderConfig;
  return setup;
}

}  // namespace

bool fixedPacketSize(uint32_t format, int channels, int sampleSize, uint32_t& frames, uint32_t& bytes) {
  if (channels <= 0 || channels > 0xFFFF) return false;
  if (const FixedPacketFormat* fixed = fixedPacketFormat(format)) {
    frames = uint32_t(fixed->framesPerPacket);
    bytes = uint32_t(fixed->bytesPerChannel * channels);
    return true;
  }
  struct Uncompressed {
    uint32_t format;
    int bits;  // 0: the description's sample size
  };
  constexpr Uncompressed kUncompressed[] = {{fourcc("twos"), 0}, {fourcc("NONE"), 0}, {fourcc("sowt"), 0},
                                            {fourcc("raw "), 0}, {fourcc("lpcm"), 0}, {fourcc("in24"), 24},
                                            {fourcc("in32"), 32}, {fourcc("23ni"), 32}, {fourcc("fl32"), 32},
                                            {fourcc("fl64"), 64}};
  const auto found = std::find_if(std::begin(kUncompressed), std::end(kUncompressed),
                                  [format](const Uncompressed& known) { return known.format == format; });
  if (found == std::end(kUncompressed)) return false;
  const int bits = found->bits ? found->bits : sampleSize;
  if (bits <= 0 || bits % 8 != 0 || bits > 64) return false;
  frames = 1;
  bytes = uint32_t(bits / 8 * channels);
  return true;
}

std::optional<SoundCodecSetup> soundCodecSetup(const SoundInput& input) {
  SoundCodecSetup setup;
  if (const std::optional<AVCodecID> pcm = pcmCodec(input)) {
    setup.codec = *pcm;
    setup.uncompressed = true;
    return setup;
  }
  if (const FixedPacketFormat* fixed = fixedPacketFormat(input.format)) {
    setup.codec = fixed->codec;
    setup.blockAlign = fixed->bytesPerChannel * std::max(input.channels, 0);
    setup.uncompressed = true;  // these carry no configuration of their own
    return setup;
  }
  switch (input.format) {
    case fourcc("mp4a"): return mpeg4AudioSetup(input);
    case fourcc(".mp3"):
    case fourcc("ms\0U"): return mpegAudioSetup();
    case fourcc("samr"):
      // Narrow-band AMR is mono at 8 kHz; 3GP descriptions often say stereo.
      setup.codec = AV_CODEC_ID_AMR_NB;
      setup.channels = 1;
      setup.sampleRate = 8000;
      return setup;
    case fourcc("alac"):
      // The decoder reads the 'alac' atom whole, its header included.
      setup.codec = AV_CODEC_ID_ALAC;
      setup.extradata = findParameter(input, fourcc("alac")).copy();
      return setup;
    case fourcc("QDM2"):
    case fourcc("QDMC"):
      // Both decoders look for their 'frma' atom in the whole parameter list.
      setup.codec = input.format == fourcc("QDM2") ? AV_CODEC_ID_QDM2 : AV_CODEC_ID_QDMC;
      setup.extradata = input.parameters;
      return setup;
    default: return std::nullopt;
  }
}

}  // namespace qt::codecs
