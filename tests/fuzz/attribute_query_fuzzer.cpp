// Opens arbitrary bytes as a movie file through a reader and, when the open
// succeeds, runs the attribute query on it, as a host's init and GetAttr do.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "reader/attribute_query.h"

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
    reportAttributes(reader,
                     {&audioTrack, &videoTrack, &width, &height, &frameRate, &channels, &sampleRate, &bitsPerSample,
                      &audioSeconds, &videoSeconds},
                     names);
  }
  reader.closeMovie();
  return 0;
}
