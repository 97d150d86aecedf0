// SPDX-License-Identifier: LGPL-2.1-or-later
#include "reader/sound_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/sound/sound_description.h"

namespace {

// The bytes of one channel's sample of the uncompressed formats: fixed for
// some, 0 for those of the described size.
struct UncompressedFormat {
  OSType format;
  uint32_t bytes;
};
constexpr UncompressedFormat kUncompressedFormats[] = {
    {fourcc("twos"), 0}, {fourcc("sowt"), 0}, {fourcc("NONE"), 0}, {fourcc("raw "), 0}, {fourcc("lpcm"), 0},
    {fourcc("in24"), 3}, {fourcc("in32"), 4}, {fourcc("fl32"), 4},   {fourcc("fl64"), 8}};

const UncompressedFormat* uncompressedFormat(OSType format) {
  for (const UncompressedFormat& known : kUncompressedFormats)
    if (known.format == format) return &known;
  return nullptr;
}

// The bits per channel of a version 2 description are the decoded sample's
// for uncompressed sound only; the others ('ulaw' 8, 'ima4' 4, as FFmpeg
// writes them) decode to 16-bit samples, the placeholder's size.
void readVersion2(const SoundDescriptionV2& v2, TrackSoundFormat& format) {
  const double rate = std::isfinite(v2.audioSampleRate) ? std::max(v2.audioSampleRate, 0.0) : 0.0;
  constexpr double kMaxHz = std::numeric_limits<uint32_t>::max();
  format.sampleRateHz = uint32_t(std::min(std::floor(rate), kMaxHz));
  format.sampleRate = rate < 65536.0 ? UnsignedFixed(std::min<long long>(std::llround(rate * 65536.0), 0xFFFFFFFF)) : 0;
  format.channels = int32_t(std::min<uint32_t>(v2.numAudioChannels, std::numeric_limits<int32_t>::max()));
  if (uncompressedFormat(v2.dataFormat))
    format.sampleSize = int16_t(std::min<uint32_t>(v2.constBitsPerChannel, std::numeric_limits<int16_t>::max()));
}

// Version 1 descriptions of the uncompressed formats of a fixed sample size
// may hold the placeholder 16 in sampleSize (ffmpeg writes them so) and the
// real size in bytesPerPacket. The law formats and the compressed ones decode
// to 16-bit samples and keep their sampleSize.
// A bytesPerPacket that is not the format's own sample size leaves sampleSize as it is.
void readVersion1(const SoundDescriptionV1& v1, TrackSoundFormat& format) {
  const UncompressedFormat* uncompressed = uncompressedFormat(v1.desc.dataFormat);
  const uint32_t bytes = uncompressed ? uncompressed->bytes : 0;
  if (bytes != 0 && v1.bytesPerPacket == bytes) format.sampleSize = int16_t(v1.bytesPerPacket * 8);
}

// The format fields of the description in `description`, read within its size.
TrackSoundFormat formatOf(Handle description) {
  SoundDescriptionV2 fields{};
  const Size size = GetHandleSize(description);
  std::memcpy(&fields, *description, std::min(size_t(std::max<Size>(size, 0)), sizeof fields));
  SoundDescription v0{};
  std::memcpy(&v0, &fields, sizeof v0);
  TrackSoundFormat format;
  format.format = v0.dataFormat;
  format.compressionId = v0.compressionID;
  format.channels = v0.numChannels;
  format.sampleSize = v0.sampleSize;
  format.sampleRate = v0.sampleRate;
  format.sampleRateHz = v0.sampleRate >> 16;
  if (v0.version == soundDescriptionVersion1 && size >= Size(sizeof(SoundDescriptionV1))) {
    SoundDescriptionV1 v1{};
    std::memcpy(&v1, &fields, sizeof v1);
    readVersion1(v1, format);
  }
  if (v0.version == soundDescriptionVersion2 && size >= Size(sizeof fields)) readVersion2(fields, format);
  if (format.format == fourcc("lpcm")) format.formatFlags = fields.formatSpecificFlags;
  return format;
}

// A version 0 or 1 description holds its rate in a 16.16 field, into which
// writers put rates of 65536 Hz and more modulo 65536 (GStreamer's qtmux puts
// 96000 Hz as 30464, and so did QuickTime): where the media's time scale is
// such a rate, it is the sound's rate.
void unwrapRate(Media media, TrackSoundFormat& format) {
  constexpr int64_t kFieldRates = 65536;
  const int64_t scale = GetMediaTimeScale(media);
  if (scale < kFieldRates || scale % kFieldRates != int64_t(format.sampleRateHz)) return;
  format.sampleRateHz = uint32_t(scale);
  format.sampleRate = 0;  // which the field cannot hold
}

// Moves the block in `extension` into a pointer block of the same bytes.
OSErr copyToPointer(Handle extension, qt::UniquePtr& params) {
  const qt::UniqueHandle owned(extension);
  const Size size = GetHandleSize(extension);
  HLock(extension);
  qt::UniquePtr copy(NewPtr(size));
  const OSErr result = MemError();
  if (copy) {
    BlockMove(*extension, copy.get(), size);
    params = std::move(copy);
  }
  HUnlock(extension);
  return result;
}

// Replaces the description's channels and rate by those of the decoded sound.
OSErr readDecodedFormat(Media media, const qt::UniquePtr& params, TrackSoundFormat& format) {
  constexpr long kFirstPacketLimit = 1 << 20;
  const qt::UniqueHandle packet(NewHandle(0));
  if (!packet) return MemError();
  long size = 0;
  if (GetMediaSample(media, packet.get(), kFirstPacketLimit, &size, 0, nullptr, nullptr, nullptr, nullptr, 1,
                     nullptr, nullptr) != noErr)
    size = 0;
  const SoundComponentData input = soundComponentData(format, format.format);
  const uint32_t paramsSize = params ? uint32_t(GetPtrSize(params.get())) : 0;
  int32_t channels = 0;
  uint32_t rate = 0;
  const OSErr result = qt::decodedSoundFormat(input, format.sampleRateHz, params.get(), paramsSize,
                                              size > 0 ? *packet : nullptr, uint32_t(size), channels, rate);
  // A format that no decoder reads keeps what its description says.
  format.decodable = result != noCodecErr;
  if (!format.decodable) return format.channels > 0 && format.sampleRateHz > 0 ? noErr : badFormat;
  if (result != noErr) return result;
  // Compressed sound whose description names no sample size (version 2 ones do not) comes at 16 bits.
  if (format.sampleSize <= 0) format.sampleSize = 16;
  format.channels = channels;
  if (rate != format.sampleRateHz) {
    format.sampleRateHz = rate;
    format.sampleRate = rate < 65536 ? UnsignedFixed(rate << 16) : 0;
  }
  return noErr;
}

}  // namespace

SoundComponentData soundComponentData(const TrackSoundFormat& sound, OSType format) {
  SoundComponentData data{};
  data.flags = int32_t(sound.formatFlags);
  data.format = format;
  data.numChannels = int16_t(std::clamp<int32_t>(sound.channels, 0, std::numeric_limits<int16_t>::max()));
  data.sampleSize = sound.sampleSize;
  data.sampleRate = sound.sampleRate;
  return data;
}

OSErr readSoundDescription(Media media, qt::UniquePtr& params, TrackSoundFormat& format) {
  const qt::UniqueHandle description(NewHandle(0));
  if (!description) return MemError();
  GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(description.get()));
  if (const OSErr error = GetMoviesError(); error != noErr) return error;

  const auto sound = reinterpret_cast<SoundDescriptionHandle>(description.get());
  Handle extension = nullptr;
  // No extension at all means no decompression parameters, which is no error.
  if (GetSoundDescriptionExtension(sound, &extension, siDecompressionParams) == noErr ||
      qt::GetSoundDescriptionAtoms(sound, &extension) == noErr) {
    if (const OSErr error = copyToPointer(extension, params); error != noErr) return error;
  }
  format = formatOf(description.get());
  unwrapRate(media, format);
  return readDecodedFormat(media, params, format);
}
