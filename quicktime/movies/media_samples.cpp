// SPDX-License-Identifier: LGPL-2.1-or-later
// Reading a media's samples and sample descriptions.
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "quicktime/core/allocation_guard.h"
#include "quicktime/core/result_codes.h"
#include "quicktime/memory/memory_manager.h"
#include "quicktime/movies/description_records.h"
#include "quicktime/movies/movie_model.h"
#include "quicktime/sound/sound_converter.h"

namespace {

constexpr OSErr maxSizeToGrowTooSmall = -2030;  // QuickTime's code for a sample larger than the caller allows
constexpr uint64_t kMaxHandleSize = uint64_t(std::numeric_limits<Size>::max());

// The samples handed out together: the first, and those after it that lie
// next to it in its chunk with its size, duration and description.
struct SampleRun {
  uint32_t count = 1;
  SampleLocation location;
  uint32_t packetFrames = 1;  // samples per `location.size` bytes

  uint64_t bytes() const { return (uint64_t(count) + packetFrames - 1) / packetFrames * location.size; }
};

// How a sound description packs its samples, for the formats whose packets
// are fixed runs of bytes: the frames and bytes of one packet.
struct SoundPacking {
  uint32_t frames = 1;
  uint32_t bytes = 0;
};

std::optional<SoundPacking> soundPacking(const MediaRecord& media, uint32_t descriptionIndex) {
  if (media.mediaType != fourcc("soun") || descriptionIndex < 1 || descriptionIndex > media.descriptions.size())
    return std::nullopt;
  const SampleDescriptionEntry& entry = media.descriptions[descriptionIndex - 1];
  SoundSampleEntry sound;
  if (!parseSoundSampleEntry(entry, sound)) return std::nullopt;
  const bool v2 = sound.version == 2;
  const int32_t channels = v2 ? int32_t(std::min<uint32_t>(sound.numAudioChannels, 0xFFFF)) : sound.channels;
  const int32_t bits = v2 ? int32_t(std::min<uint32_t>(sound.constBitsPerChannel, 64)) : sound.sampleSize;
  SoundPacking packing;
  if (!qt::soundPacketSize(entry.format, channels, bits, packing.frames, packing.bytes)) return std::nullopt;
  if (sound.version == 1 && sound.samplesPerPacket > 0 && sound.bytesPerFrame > 0) {
    packing.frames = sound.samplesPerPacket;
    packing.bytes = sound.bytesPerFrame;
  }
  if (packing.frames == 0 || packing.bytes == 0) return std::nullopt;
  return packing;
}

// Sound tables of the classic layout give each frame a nominal size of one
// byte: the bytes come from the description's packing instead, and a run
// starts at the packet that holds its first frame. Tables that give each
// packet its size (as FFmpeg writes them) are read as they stand.
bool applyPacking(const SampleTable& samples, const SoundPacking& packing, uint32_t& first, SampleLocation& location,
                  uint32_t& packetFrames) {
  if (location.size != 1 || (packing.bytes == 1 && packing.frames == 1)) return true;
  uint32_t chunkFirst = 0, chunkCount = 0;
  SampleLocation chunkStart;
  if (!samples.chunkSamples(location.chunk, chunkFirst, chunkCount) || !samples.locate(chunkFirst, chunkStart))
    return false;
  const uint32_t packets = (first - chunkFirst) / packing.frames;
  first = chunkFirst + packets * packing.frames;
  location.offset = chunkStart.offset + uint64_t(packets) * packing.bytes;
  location.size = packing.bytes;
  packetFrames = packing.frames;
  return true;
}

SampleRun runFrom(const SampleTable& samples, uint32_t first, const SampleLocation& location, long maxSamples) {
  const auto limit = uint32_t(std::clamp<int64_t>(maxSamples, 1, std::numeric_limits<uint32_t>::max()));
  return SampleRun{std::max<uint32_t>(samples.uniformRunLength(first, limit), 1), location};
}

// Cuts the run to what `maxBytes` allows, in whole packets; false when not
// even one packet fits.
bool fitRun(SampleRun& run, uint64_t maxBytes) {
  if (run.bytes() <= maxBytes) return true;
  if (uint64_t(run.location.size) > maxBytes) return false;
  run.count = uint32_t(maxBytes / run.location.size * run.packetFrames);
  return true;
}

// The samples handed out from decode time `time`: the first, and those after
// it that the count (0: as many as the format allows) and `maxBytes` allow.
OSErr findRun(const MediaRecord& media, int64_t time, long maxNumberOfSamples, uint64_t maxBytes, uint32_t& first,
              SampleRun& run) {
  const SampleTable& samples = media.samples;
  SampleLocation location;
  if (!samples.sampleAtTime(time, first)) return invalidTime;
  if (!samples.locate(first, location)) return invalidSampleTable;
  // Sound of fixed packets comes, when the caller leaves the count open, as
  // the rest of its chunk that fits.
  const std::optional<SoundPacking> packing = soundPacking(media, location.descriptionIndex);
  uint32_t packetFrames = 1;
  if (packing && !applyPacking(samples, *packing, first, location, packetFrames)) return invalidSampleTable;
  const long maxSamples = packing && maxNumberOfSamples <= 0 ? std::numeric_limits<long>::max() : maxNumberOfSamples;
  run = runFrom(samples, first, location, maxSamples);
  run.packetFrames = packetFrames;
  return fitRun(run, maxBytes) ? noErr : maxSizeToGrowTooSmall;
}

// The file that holds the run's bytes, once they are checked to lie inside it.
OSErr runFile(const MediaRecord& media, const SampleRun& run, const ByteSource*& file) {
  file = media.track && media.track->movie ? media.track->movie->dataSource.get() : nullptr;
  if (!file) return couldNotResolveDataRef;
  const uint64_t bytes = run.bytes();
  if (run.location.offset > file->size() || bytes > file->size() - run.location.offset) return eofErr;
  return noErr;
}

// Reads the run's bytes into `data`, resized to hold them.
OSErr readRun(const MediaRecord& media, const SampleRun& run, Handle data) {
  const ByteSource* file = nullptr;
  if (const OSErr error = runFile(media, run, file); error != noErr) return error;
  const uint64_t bytes = run.bytes();
  if (bytes > kMaxHandleSize) return memFullErr;
  SetHandleSize(data, Size(bytes));
  if (const OSErr error = MemError(); error != noErr) return error;
  return file->readAt(run.location.offset, *data, size_t(bytes)) ? noErr : ioErr;
}

// Reads the run's bytes into `data`, which holds them (findRun cut the run to it).
OSErr readRun(const MediaRecord& media, const SampleRun& run, uint8_t* data) {
  const ByteSource* file = nullptr;
  if (const OSErr error = runFile(media, run, file); error != noErr) return error;
  return file->readAt(run.location.offset, data, size_t(run.bytes())) ? noErr : ioErr;
}

OSErr copyDescription(const MediaRecord& media, long index, SampleDescriptionHandle descH) {
  const auto handle = reinterpret_cast<Handle>(descH);
  if (!handle) return nilHandleErr;
  if (index < 1 || size_t(index) > media.descriptions.size()) return invalidSampleDescIndex;
  std::vector<uint8_t> record;
  if (const OSErr error = qt::descriptionRecord(media.mediaType, media.descriptions[size_t(index) - 1], record);
      error != noErr)
    return error;
  SetHandleSize(handle, Size(record.size()));
  if (const OSErr error = MemError(); error != noErr) return error;
  std::memcpy(*handle, record.data(), record.size());
  return noErr;
}

template <class T, class V>
void put(T* out, V value) {
  if (out) *out = T(value);
}

// Copies the run's bytes into `dataOut` (when not null) and the description
// of its first sample into `descriptionH` (when not null).
template <class Data>
OSErr readSamples(const MediaRecord& media, const SampleRun& run, Data dataOut, SampleDescriptionHandle descriptionH) {
  if (dataOut) {
    if (const OSErr error = readRun(media, run, dataOut); error != noErr) return error;
  }
  if (!descriptionH) return noErr;
  return qt::guardAllocation([&] { return copyDescription(media, long(run.location.descriptionIndex), descriptionH); });
}

}  // namespace

OSErr GetMediaSample(Media theMedia, Handle dataOut, long maxSizeToGrow, long* size, TimeValue time,
                     TimeValue* sampleTime, TimeValue* durationPerSample, SampleDescriptionHandle sampleDescriptionH,
                     long* sampleDescriptionIndex, long maxNumberOfSamples, long* numberOfSamples,
                     short* sampleFlags) {
  if (!theMedia) return qt::setMoviesError(invalidMedia);
  uint32_t first = 0;
  SampleRun run;
  const uint64_t maxBytes = maxSizeToGrow > 0 ? uint64_t(maxSizeToGrow) : std::numeric_limits<uint64_t>::max();
  if (const OSErr error = findRun(*theMedia, time, maxNumberOfSamples, maxBytes, first, run); error != noErr)
    return qt::setMoviesError(error);
  if (const OSErr error = readSamples(*theMedia, run, dataOut, sampleDescriptionH); error != noErr)
    return qt::setMoviesError(error);
  const SampleTable& samples = theMedia->samples;
  put(size, std::min(run.bytes(), kMaxHandleSize));
  put(sampleTime, qt::clampTimeValue(samples.sampleTime(first)));
  put(durationPerSample, qt::clampTimeValue(samples.sampleDuration(first)));
  put(sampleDescriptionIndex, run.location.descriptionIndex);
  put(numberOfSamples, run.count);
  put(sampleFlags, samples.isSync(first) ? 0 : mediaSampleNotSync);
  return qt::setMoviesError(noErr);
}

OSErr GetMediaSample2(Media theMedia, uint8_t* dataOut, ByteCount maxDataSize, ByteCount* size,
                      TimeValue64 decodeTime, TimeValue64* sampleDecodeTime, TimeValue64* decodeDurationPerSample,
                      TimeValue64* displayOffset, SampleDescriptionHandle sampleDescriptionH,
                      ItemCount* sampleDescriptionIndex, ItemCount maxNumberOfSamples, ItemCount* numberOfSamples,
                      MediaSampleFlags* sampleFlags) {
  if (!theMedia) return qt::setMoviesError(invalidMedia);
  uint32_t first = 0;
  SampleRun run;
  const uint64_t maxBytes = dataOut ? maxDataSize : std::numeric_limits<uint64_t>::max();
  if (const OSErr error = findRun(*theMedia, decodeTime, long(maxNumberOfSamples), maxBytes, first, run);
      error != noErr)
    return qt::setMoviesError(error);
  if (const OSErr error = readSamples(*theMedia, run, dataOut, sampleDescriptionH); error != noErr)
    return qt::setMoviesError(error);
  const SampleTable& samples = theMedia->samples;
  put(size, std::min<uint64_t>(run.bytes(), std::numeric_limits<ByteCount>::max()));
  put(sampleDecodeTime, samples.sampleTime(first));
  put(decodeDurationPerSample, samples.sampleDuration(first));
  put(displayOffset, samples.compositionOffset(first));
  put(sampleDescriptionIndex, run.location.descriptionIndex);
  put(numberOfSamples, run.count);
  put(sampleFlags, samples.isSync(first) ? 0 : mediaSampleNotSync);
  return qt::setMoviesError(noErr);
}

void GetMediaSampleDescription(Media theMedia, long index, SampleDescriptionHandle descH) {
  qt::setMoviesError(theMedia ? qt::guardAllocation([&] { return copyDescription(*theMedia, index, descH); })
                              : invalidMedia);
}
