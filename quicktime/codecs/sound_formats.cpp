// SPDX-License-Identifier: LGPL-2.1-or-later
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

// The first atom in a run of atoms, header included, that `matches`, looking
// inside a nested 'wave' too. A malformed atom ends the run.
template <typename Match>
AtomBytes findAtomWhere(const uint8_t* data, size_t size, const Match& matches, int depth = 0) {
  size_t at = 0;
  while (size - at >= 8) {
    const uint32_t atomSize = bigEndian32(data + at);
    const uint32_t atomType = bigEndian32(data + at + 4);
    if (atomSize < 8 || atomSize > size - at) break;
    const AtomBytes atom{data + at, atomSize};
    if (matches(atomType, atom)) return atom;
    if (atomType == fourcc("wave") && depth < 2) {
      const AtomBytes inner = findAtomWhere(data + at + 8, atomSize - 8, matches, depth + 1);
      if (inner.size != 0) return inner;
    }
    at += atomSize;
  }
  return {};
}

AtomBytes findParameter(const SoundInput& input, uint32_t type) {
  return findAtomWhere(input.parameters.data(), input.parameters.size(),
                       [type](uint32_t atomType, const AtomBytes&) { return atomType == type; });
}

// The first parameter atom whose payload starts with `signature`.
AtomBytes findPayloadStarting(const SoundInput& input, const char* signature, size_t length) {
  return findAtomWhere(input.parameters.data(), input.parameters.size(), [&](uint32_t, const AtomBytes& atom) {
    return atom.size >= 8 + length && std::memcmp(atom.data + 8, signature, length) == 0;
  });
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

// The entry of a table of formats (with a `format` field) for `format`, if any.
template <typename Entry, size_t N>
const Entry* findFormat(const Entry (&table)[N], uint32_t format) {
  const auto found = std::find_if(std::begin(table), std::end(table),
                                  [format](const Entry& known) { return known.format == format; });
  return found != std::end(table) ? found : nullptr;
}

struct FixedPacketFormat {
  uint32_t format;
  AVCodecID codec;
  int framesPerPacket;
  int bytesPerChannel;  // of one packet
  int channels;         // non-zero: what the codec always decodes to, whatever the description says
};

constexpr FixedPacketFormat kFixedPacketFormats[] = {
    {fourcc("ulaw"), AV_CODEC_ID_PCM_MULAW, 1, 1, 0},
    {fourcc("alaw"), AV_CODEC_ID_PCM_ALAW, 1, 1, 0},
    {fourcc("ima4"), AV_CODEC_ID_ADPCM_IMA_QT, 64, 34, 0},
    {fourcc("MAC3"), AV_CODEC_ID_MACE3, 6, 2, 0},
    {fourcc("MAC6"), AV_CODEC_ID_MACE6, 6, 1, 0},
    {fourcc("agsm"), AV_CODEC_ID_GSM, 160, 33, 1},
};

const FixedPacketFormat* fixedPacketFormat(uint32_t format) { return findFormat(kFixedPacketFormats, format); }

int fixedPacketBytes(const FixedPacketFormat& fixed, int channels) {
  return fixed.bytesPerChannel * (fixed.channels ? fixed.channels : channels);
}

SoundCodecSetup codecSetup(AVCodecID codec, const char* preferredDecoder = nullptr) {
  SoundCodecSetup setup;
  setup.codec = codec;
  setup.preferredDecoder = preferredDecoder;
  return setup;
}

// FFmpeg's fixed-point decoders, taken where they exist: MPEG audio within a
// unit of the float one, AC-3 within a few. Each MPEG audio decoder reads all
// three layers.
constexpr const char* kMpegAudioDecoder = "mp3";
constexpr const char* kAc3Decoder = "ac3_fixed";

// The decoder wants the STREAMINFO block of the 'dfLa' atom, which must come
// first: after the atom's header, version and flags, a block header of type 0
// and length 34. Without it, the decoder goes by the frame headers alone.
SoundCodecSetup flacSetup(const SoundInput& input) {
  constexpr size_t kStreamInfoBytes = 34, kStart = 16;
  SoundCodecSetup setup = codecSetup(AV_CODEC_ID_FLAC);
  const AtomBytes dfla = findParameter(input, fourcc("dfLa"));
  if (dfla.size >= kStart + kStreamInfoBytes && (dfla.data[12] & 0x7F) == 0 &&
      (bigEndian32(dfla.data + 12) & 0xFFFFFF) == kStreamInfoBytes)
    setup.extradata.assign(dfla.data + kStart, dfla.data + kStart + kStreamInfoBytes);
  return setup;
}

// The decoder wants an Ogg OpusHead: the 'dOps' fields after its version,
// with the input rate and gain in little-endian order. Its pre-skip stays 0:
// in a movie the edit list skips the priming frames, as the media reads them,
// and the decoder would skip them once more. Without a 'dOps' the decoder
// takes one or two channels, as described.
SoundCodecSetup opusSetup(const SoundInput& input) {
  SoundCodecSetup setup = codecSetup(AV_CODEC_ID_OPUS);
  constexpr size_t kShortestDops = 19;  // header, version and the fields of mapping family 0
  const AtomBytes dops = findParameter(input, fourcc("dOps"));
  if (dops.size < kShortestDops || dops.data[8] != 0) return setup;
  std::vector<uint8_t>& head = setup.extradata;
  const char kMagic[] = "OpusHead";
  head.assign(kMagic, kMagic + 8);
  head.push_back(1);  // version
  head.insert(head.end(), dops.data + 9, dops.data + dops.size);
  head[10] = head[11] = 0;
  std::swap(head[12], head[15]);  // input sample rate
  std::swap(head[13], head[14]);
  std::swap(head[16], head[17]);  // output gain
  return setup;
}

// The codecs that the MPEG-4 object types name; AAC for any other.
SoundCodecSetup mpeg4AudioSetup(const SoundInput& input) {
  const std::optional<ElementaryStream> stream = parseEsds(findParameter(input, fourcc("esds")));
  switch (stream ? stream->objectType : 0) {
    case 0x69:  // MPEG-2 audio, layers 1 to 3
    case 0x6B: return codecSetup(AV_CODEC_ID_MP3, kMpegAudioDecoder);  // MPEG-1 audio
    case 0xA5: return codecSetup(AV_CODEC_ID_AC3, kAc3Decoder);
    case 0xA6: return codecSetup(AV_CODEC_ID_EAC3);
    case 0xAD: return opusSetup(input);
    default: break;
  }
  SoundCodecSetup setup = codecSetup(AV_CODEC_ID_AAC);
  if (stream) setup.extradata = stream->decoderConfig;
  return setup;
}

// Codecs whose description tells nothing of their configuration, some of
// which always decode to one channel at one rate.
struct PlainFormat {
  uint32_t format;
  AVCodecID codec;
  const char* preferredDecoder;
  int channels;
  uint32_t sampleRate;
};

constexpr PlainFormat kPlainFormats[] = {
    {fourcc("ac-3"), AV_CODEC_ID_AC3, kAc3Decoder, 0, 0},
    {fourcc("sac3"), AV_CODEC_ID_AC3, kAc3Decoder, 0, 0},
    {fourcc("ec-3"), AV_CODEC_ID_EAC3, nullptr, 0, 0},
    {fourcc("dtsc"), AV_CODEC_ID_DTS, nullptr, 0, 0},
    {fourcc("dtsh"), AV_CODEC_ID_DTS, nullptr, 0, 0},
    {fourcc("dtsl"), AV_CODEC_ID_DTS, nullptr, 0, 0},
    {fourcc("dtse"), AV_CODEC_ID_DTS, nullptr, 0, 0},
    {fourcc("DTS "), AV_CODEC_ID_DTS, nullptr, 0, 0},
    {fourcc(".mp1"), AV_CODEC_ID_MP1, "mp1", 0, 0},
    {fourcc(".mp2"), AV_CODEC_ID_MP2, "mp2", 0, 0},
    {fourcc(".mp3"), AV_CODEC_ID_MP3, kMpegAudioDecoder, 0, 0},
    {fourcc("mp3 "), AV_CODEC_ID_MP3, kMpegAudioDecoder, 0, 0},
    {fourcc("ms\0U"), AV_CODEC_ID_MP3, kMpegAudioDecoder, 0, 0},
    // Narrow-band AMR is mono at 8 kHz, wide-band at 16 kHz; 3GP descriptions often say stereo.
    {fourcc("samr"), AV_CODEC_ID_AMR_NB, nullptr, 1, 8000},
    {fourcc("sawb"), AV_CODEC_ID_AMR_WB, nullptr, 1, 16000},
    // QCELP is mono; 3GPP2 descriptions may not tell its rate.
    {fourcc("Qclp"), AV_CODEC_ID_QCELP, nullptr, 1, 0},
    {fourcc("Qclq"), AV_CODEC_ID_QCELP, nullptr, 1, 8000},
    {fourcc("sqcp"), AV_CODEC_ID_QCELP, nullptr, 1, 8000},
    {fourcc("nmos"), AV_CODEC_ID_NELLYMOSER, nullptr, 1, 0},
    {fourcc("NELL"), AV_CODEC_ID_NELLYMOSER, nullptr, 1, 0},
};

std::optional<SoundCodecSetup> plainSetup(uint32_t format) {
  const PlainFormat* found = findFormat(kPlainFormats, format);
  if (!found) return std::nullopt;
  SoundCodecSetup setup = codecSetup(found->codec, found->preferredDecoder);
  setup.channels = found->channels;
  setup.sampleRate = found->sampleRate;
  return setup;
}

// The decoder wants the three header packets: laced, as FFmpeg keeps them in
// a 'glbl' atom, or each after its 16-bit size. Other writers keep each packet
// in an atom of its own inside the 'wave': the identification, comment and
// setup packets, each starting with its type and "vorbis".
SoundCodecSetup vorbisSetup(const SoundInput& input) {
  SoundCodecSetup setup = codecSetup(AV_CODEC_ID_VORBIS);
  const AtomBytes laced = findParameter(input, fourcc("glbl"));
  if (laced.size > 8) {
    setup.extradata.assign(laced.data + 8, laced.data + laced.size);
    return setup;
  }
  for (const char type : {'\x01', '\x03', '\x05'}) {
    const char signature[] = {type, 'v', 'o', 'r', 'b', 'i', 's'};
    const AtomBytes packet = findPayloadStarting(input, signature, sizeof signature);
    const size_t length = packet.size - 8;
    if (packet.size == 0 || length > 0xFFFF) {
      setup.extradata.clear();  // the decoder then refuses the track
      return setup;
    }
    setup.extradata.push_back(uint8_t(length >> 8));
    setup.extradata.push_back(uint8_t(length));
    setup.extradata.insert(setup.extradata.end(), packet.data + 8, packet.data + packet.size);
  }
  return setup;
}

// The decoder reads the stream header ("Speex   " and at least 80 bytes)
// where the parameters hold one, as FFmpeg keeps it in a 'glbl' atom; without
// one it takes the mode that the rate implies.
SoundCodecSetup speexSetup(const SoundInput& input) {
  constexpr size_t kHeaderBytes = 80;
  SoundCodecSetup setup = codecSetup(AV_CODEC_ID_SPEEX);
  const AtomBytes header = findPayloadStarting(input, "Speex   ", 8);
  if (header.size >= 8 + kHeaderBytes) setup.extradata.assign(header.data + 8, header.data + header.size);
  return setup;
}

// Windows sound formats: 'ms' (or 'TS') and the format's 16-bit tag. Their
// 'wave' holds the format's WAVEFORMATEX, in an atom of the format's own type.
constexpr uint32_t kWindowsPrefixes[] = {0x6D730000, 0x54530000};

struct WindowsFormat {
  uint32_t format;  // the tag
  AVCodecID codec;
  int codedBits;    // non-zero: the bits of one coded sample, whatever the description says
  bool blocks;      // its packets are blocks of the WAVEFORMATEX's size, which the decoder must be told
};

constexpr WindowsFormat kWindowsFormats[] = {
    {0x0002, AV_CODEC_ID_ADPCM_MS, 4, true},
    {0x0011, AV_CODEC_ID_ADPCM_IMA_WAV, 4, true},
    {0x0069, AV_CODEC_ID_ADPCM_IMA_WAV, 4, true},
    {0x0020, AV_CODEC_ID_ADPCM_YAMAHA, 0, false},
    {0x0031, AV_CODEC_ID_GSM_MS, 0, false},
    {0x0032, AV_CODEC_ID_GSM_MS, 0, false},
    {0x1500, AV_CODEC_ID_GSM_MS, 0, false},
    {0x0042, AV_CODEC_ID_G723_1, 0, false},
    {0x028F, AV_CODEC_ID_ADPCM_G722, 0, false},
    {0x5346, AV_CODEC_ID_ADPCM_SWF, 0, false},  // 'SF'
    {0x566F, AV_CODEC_ID_VORBIS, 0, false},     // 'Vo'
    {0xA109, AV_CODEC_ID_SPEEX, 0, false},
};

const WindowsFormat* windowsFormat(uint32_t format) {
  const bool prefixed = std::find(std::begin(kWindowsPrefixes), std::end(kWindowsPrefixes), format & 0xFFFF0000) !=
                        std::end(kWindowsPrefixes);
  return prefixed ? findFormat(kWindowsFormats, format & 0xFFFF) : nullptr;
}

uint16_t littleEndian16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// The block size and coded bits of the format's WAVEFORMATEX (tag, channels,
// rate, bytes per second, block size, bits per sample, little-endian).
bool waveBlocks(const SoundInput& input, int& blockAlign, int& codedBits) {
  constexpr size_t kBlockAt = 8 + 12, kBitsAt = 8 + 14;
  const AtomBytes wave = findParameter(input, input.format);
  if (wave.size < kBitsAt + 2) return false;
  blockAlign = littleEndian16(wave.data + kBlockAt);
  if (const int bits = littleEndian16(wave.data + kBitsAt)) codedBits = bits;
  return blockAlign > 0;
}

std::optional<SoundCodecSetup> windowsSetup(const SoundInput& input) {
  const WindowsFormat* found = windowsFormat(input.format);
  if (!found) return std::nullopt;
  if (found->codec == AV_CODEC_ID_VORBIS) return vorbisSetup(input);
  if (found->codec == AV_CODEC_ID_SPEEX) return speexSetup(input);
  SoundCodecSetup setup = codecSetup(found->codec);
  setup.codedBits = found->codedBits;
  setup.incomplete = found->blocks && !waveBlocks(input, setup.blockAlign, setup.codedBits);
  return setup;
}

}  // namespace

bool fixedPacketSize(uint32_t format, int channels, int sampleSize, uint32_t& frames, uint32_t& bytes) {
  if (channels <= 0 || channels > 0xFFFF) return false;
  if (const FixedPacketFormat* fixed = fixedPacketFormat(format)) {
    frames = uint32_t(fixed->framesPerPacket);
    bytes = uint32_t(fixedPacketBytes(*fixed, channels));
    return true;
  }
  // The Windows ADPCM blocks, QDesign Music 2's packets and QCELP's frames
  // (which the decoder takes a frame at a time): the description sizes them.
  if (const WindowsFormat* windows = windowsFormat(format);
      (windows && windows->blocks) || format == fourcc("QDM2") || format == fourcc("Qclp")) {
    frames = bytes = 0;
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
  const Uncompressed* found = findFormat(kUncompressed, format);
  if (!found) return false;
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
    setup.blockAlign = fixedPacketBytes(*fixed, std::max(input.channels, 0));
    setup.channels = fixed->channels;
    setup.uncompressed = true;  // these carry no configuration of their own
    return setup;
  }
  if (std::optional<SoundCodecSetup> plain = plainSetup(input.format)) return plain;
  if (std::optional<SoundCodecSetup> windows = windowsSetup(input)) return windows;
  switch (input.format) {
    case fourcc("spex"): return speexSetup(input);
    case fourcc("mp4a"): return mpeg4AudioSetup(input);
    case fourcc("fLaC"): return flacSetup(input);
    case fourcc("Opus"): return opusSetup(input);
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
