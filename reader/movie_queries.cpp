#include "reader/movie_queries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "quicktime/core/four_char_code.h"
#include "quicktime/core/gestalt.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/sound/sound_description.h"

namespace {

// Fills `buffer` with the first bytes of the movie's item of `type`, as
// stored; leaves it as it is when there is no such item.
template <size_t N>
void movieUserDataItem(Movie movie, OSType type, uint8_t (&buffer)[N]) {
  if (!movie) return;
  UserData list = GetMovieUserData(movie);
  if (list) GetUserDataItem(list, buffer, long(N), type, 0);
}

bool hasTrack(Movie movie, OSType type, long flags) { return GetMovieIndTrackType(movie, 1, type, flags) != nullptr; }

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

bool quickTimeInstalled() {
  int32_t answer = 0;
  return Gestalt(gestaltQuickTimeVersion, &answer) == noErr;
}

uint32_t quickTimeVersion() {
  int32_t answer = 0;
  return Gestalt(gestaltQuickTimeVersion, &answer) == noErr ? uint32_t(answer) : 0;
}

bool versionAtLeast(uint32_t version, uint16_t minimum) { return uint16_t(version >> 16) >= minimum; }

bool quickTimeAtLeast0209() { return versionAtLeast(quickTimeVersion(), 0x0209); }

bool quickTimeAtLeast0300() { return versionAtLeast(quickTimeVersion(), 0x0300); }

FourCharCode movieControllerType(Movie movie) {
  // The item's bytes as stored, first character first; the default when absent.
  uint8_t type[4] = {'?', '?', '?', '?'};
  movieUserDataItem(movie, fourcc("ctyp"), type);
  return (FourCharCode(type[0]) << 24) | (FourCharCode(type[1]) << 16) | (FourCharCode(type[2]) << 8) |
         FourCharCode(type[3]);
}

bool movieIsVR(Movie movie) {
  const FourCharCode type = movieControllerType(movie);
  return type == fourcc("qtvr") || type == fourcc("STpn") || type == fourcc("stna");
}

bool movieIsStreamed(Movie movie) {
  return hasTrack(movie, fourcc("strm"), movieTrackMediaType | movieTrackEnabledOnly);
}

uint8_t moviePlayFlag(Movie movie) {
  uint8_t flag[1] = {0};
  movieUserDataItem(movie, fourcc("play"), flag);
  return flag[0];
}

uint8_t movieAllFramesFlag(Movie movie) {
  uint8_t flag[1] = {0};
  movieUserDataItem(movie, fourcc("AllF"), flag);
  return flag[0];
}

bool movieHasTimecodeTrack(Movie movie) { return hasTrack(movie, fourcc("tmcd"), movieTrackMediaType); }

bool movieHasSound(Movie movie) {
  return hasTrack(movie, AudioMediaCharacteristic, movieTrackCharacteristic | movieTrackEnabledOnly);
}

LengthPrefixedString copyToLengthPrefixed(const char* text) {
  if (!text) return nullptr;
  const size_t count = strnlen(text, 255);
  LengthPrefixedString copy(static_cast<unsigned char*>(std::malloc(count + 1)));
  if (!copy) return nullptr;
  copy.get()[0] = uint8_t(count);
  std::memcpy(copy.get() + 1, text, count);
  return copy;
}

CString copyToCString(const unsigned char* text) {
  if (!text) return nullptr;
  const size_t count = text[0];
  CString copy(static_cast<char*>(std::malloc(count + 1)));
  if (!copy) return nullptr;
  std::memcpy(copy.get(), text + 1, count);
  copy.get()[count] = '\0';
  return copy;
}

int64_t trackFrameCount(Track track) {
  int64_t count = 0;
  return GetTrackShownSampleCount(track, &count) == noErr ? count : -1;
}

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
