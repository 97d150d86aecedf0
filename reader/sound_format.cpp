#include "reader/sound_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "quicktime/core/four_char_code.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/sound/sound_description.h"

namespace {

void readVersion2(const SoundDescriptionV2& v2, TrackSoundFormat& format) {
  const double rate = std::isfinite(v2.audioSampleRate) ? std::max(v2.audioSampleRate, 0.0) : 0.0;
  constexpr double kMaxHz = std::numeric_limits<uint32_t>::max();
  format.sampleRateHz = uint32_t(std::min(std::floor(rate), kMaxHz));
  format.sampleRate = rate < 65536.0 ? UnsignedFixed(std::min<long long>(std::llround(rate * 65536.0), 0xFFFFFFFF)) : 0;
  format.channels = int32_t(std::min<uint32_t>(v2.numAudioChannels, std::numeric_limits<int32_t>::max()));
  format.sampleSize = int16_t(std::min<uint32_t>(v2.constBitsPerChannel, std::numeric_limits<int16_t>::max()));
}

// The bytes of one channel's sample in the uncompressed formats whose version 1
// descriptions may hold the placeholder 16 in sampleSize (ffmpeg writes them so)
// and the real size in bytesPerPacket; 0 for other formats. The law formats
// and the compressed ones decode to 16-bit samples and keep their sampleSize.
uint32_t uncompressedSampleBytes(OSType format) {
  constexpr struct {
    OSType format;
    uint32_t bytes;
  } kFormats[] = {{fourcc("in24"), 3}, {fourcc("in32"), 4}, {fourcc("fl32"), 4}, {fourcc("fl64"), 8}};
  for (const auto& known : kFormats)
    if (known.format == format) return known.bytes;
  return 0;
}

// A bytesPerPacket that is not the format's own sample size leaves sampleSize as it is.
void readVersion1(const SoundDescriptionV1& v1, TrackSoundFormat& format) {
  const uint32_t bytes = uncompressedSampleBytes(v1.desc.dataFormat);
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
  return format;
}

}  // namespace

OSErr readSoundDescription(Media media, qt::UniquePtr& params, TrackSoundFormat& format) {
  const qt::UniqueHandle description(NewHandle(0));
  if (!description) return MemError();
  GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(description.get()));
  if (const OSErr error = GetMoviesError(); error != noErr) return error;

  OSErr result = noErr;
  Handle extension = nullptr;
  // No 'wave' extension means no decompression parameters, which is no error.
  if (GetSoundDescriptionExtension(reinterpret_cast<SoundDescriptionHandle>(description.get()), &extension,
                                   siDecompressionParams) == noErr) {
    const qt::UniqueHandle owned(extension);
    const Size size = GetHandleSize(extension);
    HLock(extension);
    qt::UniquePtr copy(NewPtr(size));
    result = MemError();
    if (copy) {
      BlockMove(*extension, copy.get(), size);
      params = std::move(copy);
    }
    HUnlock(extension);
  }
  format = formatOf(description.get());
  return result;
}
