// Opens arbitrary bytes as a movie file through a reader and, when the open
// succeeds, runs the attribute query on it, as a host's init and GetAttr do;
// then starts the video stream and asks for its first frames.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "reader/attribute_query.h"
#include "reader/frame_conversion.h"

namespace {

// The reader opens movies by path: one file per fuzzing process, rewritten
// for each input and removed at exit.
struct ScratchFile {
  std::string path =
      (std::filesystem::temp_directory_path() / ("qtplugin-attributes-" + std::to_string(getpid()) + ".mov")).string();
  ~ScratchFile() { std::remove(path.c_str()); }
};

const std::string& scratchPath() {
  static const ScratchFile file;
  return file.path;
}

// A few frames of a picture small enough to keep the fuzzer fast; larger
// ones only start and stop.
void decodeFirstFrames(MovieReader& reader, int32_t width, int32_t height) {
  constexpr int64_t kMaxPixels = 1 << 20;
  const bool small = width > 0 && height > 0 && int64_t(width) * height <= kMaxPixels;
  if (reader.startVideo(reader.attributes().movieInfo) == 0 && small) {
    std::vector<uint8_t> frame(size_t(frameSize420(width, height)));
    for (int32_t k = 0; k < 3; ++k) {
      int32_t frameSize = 0, start = 0, duration = 0;
      if (reader.nextVideoFrame(k, frame.data(), frameSize, start, duration) == 1) break;
    }
  }
  reader.stopVideo();
}

bool writeScratch(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(scratchPath().c_str(), "wb");
  if (!file) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!writeScratch(data, size)) return 0;
  MovieReader reader;
  if (reader.openMovie(scratchPath().c_str()) == 0) {
    int16_t audioTrack = 0, videoTrack = 0;
    int32_t width = 0, height = 0, channels = 0, sampleRate = 0, bitsPerSample = 0;
    double frameRate = 0, audioSeconds = 0, videoSeconds = 0;
    char videoName[QTPLUGIN_CODEC_NAME_SIZE] = "", audioName[QTPLUGIN_CODEC_NAME_SIZE] = "";
    char* names[2] = {videoName, audioName};
    if (reportAttributes(reader,
                         {&audioTrack, &videoTrack, &width, &height, &frameRate, &channels, &sampleRate,
                          &bitsPerSample, &audioSeconds, &videoSeconds},
                         names) == 0)
      decodeFirstFrames(reader, width, height);
  }
  reader.closeMovie();
  return 0;
}
