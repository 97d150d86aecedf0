// SPDX-License-Identifier: LGPL-2.1-or-later
// Sound for writing: the host's PCM (8-bit unsigned or 16-bit signed
// little-endian) converted to a QuickTime sound format, through libswresample
// when the rate or channel count changes, libavcodec for the compressed
// formats and our own encoder for MACE, which FFmpeg only decodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "quicktime/core/mac_types.h"

namespace qt::codecs {

struct SoundEncoderSettings {
  int32_t sourceChannels = 0;
  uint32_t sourceRate = 0;  // hertz
  int32_t sourceBits = 16;  // 8: unsigned, 16: signed little-endian
  OSType format = 0;        // the destination: 'twos', 'sowt', 'raw ', 'NONE', 'ulaw', 'alaw', 'ima4', 'MAC3', 'MAC6', 'QDM2'
  int32_t channels = 0;
  uint32_t rate = 0;
  int32_t bits = 16;
};

// How the destination format lays out its packets: what a version-1 sound
// description says of it.
struct SoundPacking {
  uint32_t samplesPerPacket = 1;
  uint32_t bytesPerPacket = 0;  // one channel's bytes of a packet
  uint32_t bytesPerSample = 0;  // one channel's sample, decoded
};

// The packing of `format` at `bits`; false for what nothing here writes
// ('twos' 8 or 16 bits, 'sowt' 16, 'raw ' 8, 'NONE' 8 or 16, 'ulaw', 'alaw',
// 'ima4', 'MAC3', 'MAC6', 'QDM2').
bool soundPacking(OSType format, int32_t bits, SoundPacking& packing);

// The 'lpcm' format flags (float 1, big-endian 2, signed 4, packed 8) that
// describe the uncompressed `format` at `bits`, as FFmpeg writes them; false
// for the compressed formats and for what nothing here writes.
bool linearPcmFlags(OSType format, int32_t bits, uint32_t& flags);

// The most channels `format` takes: 2 for MACE and QDesign Music 2, 8 for the others.
int maxSoundChannels(OSType format);

// What the decoder of the destination needs to know beside the description:
// the contents of its 'wave' atom ('QDM2'), empty for the other formats.
std::vector<uint8_t> soundConfiguration(const SoundEncoderSettings& settings);

// The most bytes that converting `frames` source frames with `settings`, or
// ending, can give: the destination's frames, the resampler's delay and a
// packet still waiting. 0 for a format soundPacking does not know.
size_t maxSoundOutputBytes(const SoundEncoderSettings& settings, uint32_t frames);

class SoundEncoder {
 public:
  // badFormat for a format or sample size it cannot write, paramErr for
  // channel counts outside 1 to 8 (MACE, QDesign Music 2: 1 or 2) or rates of 0, codecErr when libavcodec or
  // libswresample cannot start.
  static std::unique_ptr<SoundEncoder> open(const SoundEncoderSettings& settings, OSErr& error);
  ~SoundEncoder();
  SoundEncoder(const SoundEncoder&) = delete;
  SoundEncoder& operator=(const SoundEncoder&) = delete;

  const SoundPacking& packing() const;

  // Converts `frames` source frames into `out` (at least maxOutputBytes):
  // `packets` whole packets (frames, for uncompressed formats), `bytes` bytes.
  // Frames that do not fill a packet yet wait for the next call.
  [[nodiscard]] OSErr convert(const uint8_t* in, uint32_t frames, uint8_t* out, uint32_t& packets, uint32_t& bytes);
  // What the resampler and a last partial packet (filled with silence) still hold.
  [[nodiscard]] OSErr finish(uint8_t* out, uint32_t& packets, uint32_t& bytes);

 private:
  struct Session;
  explicit SoundEncoder(std::unique_ptr<Session> session);
  std::unique_ptr<Session> session_;
};

}  // namespace qt::codecs
