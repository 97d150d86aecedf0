// SPDX-License-Identifier: LGPL-2.1-or-later
// Decoding one sound track's packets into interleaved PCM of a chosen layout:
// the Sound Converter's use of libavcodec and libswresample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qt::codecs {

// What is known of a track's sound before decoding it.
struct SoundInput {
  uint32_t format = 0;      // the sample description's FourCC
  int channels = 0;
  uint32_t sampleRate = 0;  // hertz
  int sampleSize = 0;       // bits, as described
  uint32_t linearFlags = 0; // 'lpcm': float, big-endian and signed flags of its description
  // The decompression parameters: the atoms of the description's 'wave'
  // extension (or its extension atoms when it has none), headers included.
  std::vector<uint8_t> parameters;
};

// The PCM delivered: interleaved, little-endian; 8 bits unsigned, 16, 24
// (three bytes), 32 and 64 bits signed.
struct PcmLayout {
  int channels = 0;
  uint32_t sampleRate = 0;  // 0: the rate the sound decodes at, without resampling
  int sampleBits = 0;

  size_t frameBytes() const { return size_t(channels) * size_t(sampleBits / 8); }
};

bool isSupportedPcmBits(int bits);

// Whether some decoder reads the format at the input's sample size.
bool canDecode(const SoundInput& input);
// Whether each packet of the input decodes on its own, to what a decode from
// the first packet gives there: uncompressed sound, the law formats and ALAC.
// Decoders of the others carry state from packet to packet (FFmpeg's IMA 4:1
// keeps its predictor across packets, AAC its noise generator).
bool packetsDecodeAlone(const SoundInput& input);

// For a format whose packets are fixed runs of bytes that its decoder takes
// any number of at once (uncompressed sound, the law formats, IMA 4:1, MACE,
// GSM, the Windows ADPCM formats, QDesign Music 2, QCELP in 'Qclp'): the
// frames and bytes of one packet of `channels` channels of `sampleSize` bits,
// or 0 and 0 where only the sound description tells them (the Windows ADPCM
// blocks, QDesign Music 2's packets, QCELP's frames). False for formats
// framed otherwise, or sizes that make no packet.
bool fixedPacketSize(uint32_t format, int channels, int sampleSize, uint32_t& frames, uint32_t& bytes);

class SoundDecoder {
 public:
  // Null when libavcodec has no decoder for the input, the input is
  // inconsistent, or the output layout is not one of the delivered kinds.
  static std::unique_ptr<SoundDecoder> open(const SoundInput& input, const PcmLayout& output);
  ~SoundDecoder();
  SoundDecoder(const SoundDecoder&) = delete;
  SoundDecoder& operator=(const SoundDecoder&) = delete;

  // Decodes `size` bytes (one packet, a run of fixed packets, or a sample of
  // AMR or QCELP frames) and appends the PCM to `out`. A packet that fails to decode is dropped; false only when
  // the decoder cannot go on.
  bool decode(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
  // Appends what the decoder and the resampler still hold.
  void drain(std::vector<uint8_t>& out);

 private:
  struct Session;
  explicit SoundDecoder(std::unique_ptr<Session> session);
  std::unique_ptr<Session> session_;
};

// The channels and rate of the decoded sound: those of the codec's own
// configuration, or of `firstPacket` decoded where the configuration may not
// tell (AAC's spectral band replication doubles the rate), the input's for
// uncompressed sound. False when the input cannot be decoded.
bool decodedFormat(const SoundInput& input, const uint8_t* firstPacket, size_t packetSize, int& channels,
                   uint32_t& sampleRate);

}  // namespace qt::codecs
