// SPDX-License-Identifier: LGPL-2.1-or-later
// Drives the encoder family as a host might, in any order: each input byte
// chooses a call (init with one of several paths, the setters with sizes,
// timings, codecs and sound blocks, the starts on either path, frames,
// sound blocks, the stops, release) and the bytes after it its arguments.
// Blocks are exactly as long as the started track took; frames as long as
// the largest size set (the host cannot always tell which size a failed start
// left running), so that a frame converted at another size than its track's
// overruns the track's own picture buffer. Each input ends with a release, so
// that the next starts from a closed family.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

#include "qtplugin.h"

namespace {

constexpr uint32_t fourcc(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
         uint32_t(uint8_t(text[3]));
}

const uint32_t kVideoCodes[] = {fourcc("jpeg"), fourcc("mjpa"), fourcc("mjpb"), fourcc("raw "), fourcc("SVQ1"),
                                fourcc("SVQ3"), fourcc("cvid"), fourcc("mp4v"), fourcc("h261"), fourcc("h263"),
                                fourcc("y420"), 0};
const uint32_t kInputFormats[] = {fourcc("y420"), fourcc("2vuy"), 0};
const uint32_t kSoundCodes[] = {fourcc("twos"), fourcc("sowt"), fourcc("ulaw"), fourcc("alaw"), fourcc("ima4"),
                                fourcc("raw "), fourcc("NONE"), fourcc("MAC3"), fourcc("MAC6"), fourcc("QDM2"),
                                fourcc("lpcm"), 0};
const int32_t kTimings[] = {1, 25, 600, 1001, 30000, 100000, 0, -1, 2147483647};
const int32_t kRates[] = {8000, 11025, 22050, 44100, 48000, 96000, 192000, 1, 0, -44100, 705600000};
const int32_t kSampleSizes[] = {8, 16, 24, 0, -16, 12};
const int32_t kBlockLengths[] = {4096, 16384, 16383, 1001, 1, 3, 256, 0, -4096, 2147483647};
// Sides from 1 to 40, and the picture sizes H.261 and H.263 take.
struct Size {
  int32_t width, height;
};
const Size kBigSizes[] = {{176, 144}, {128, 96}, {352, 288}};

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  template <class T, size_t N>
  T pick(const T (&table)[N]) {
    return table[byte() % N];
  }
  int32_t side() { return int32_t(byte() % 41); }  // 0 switches video off

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// What the host knows: the largest frame it set, the block length accepted.
struct Host {
  std::string path;
  size_t frameBytes = 1;
  int32_t blockBytes = 0;
  std::vector<uint8_t> frame, block;
};

void setSize(Host& host, int32_t width, int32_t height) {
  if (width > 0 && height > 0)
    host.frameBytes = std::max(host.frameBytes, (size_t(width) * 3 * size_t(height)) / 2);
}

void addFrame(Host& host, Input& in, int32_t path) {
  host.frame.assign(host.frameBytes, in.byte());
  for (size_t i = 0; i < host.frame.size(); i += 7) host.frame[i] = uint8_t(i * 13);
  int32_t bytes = 0;
  QT_Encoder_video(host.frame.data(), 0, &bytes, path);
}

void addBlock(Host& host, Input& in) {
  host.block.assign(size_t(host.blockBytes > 0 && host.blockBytes <= (1 << 20) ? host.blockBytes : 1), in.byte());
  for (size_t i = 0; i < host.block.size(); i += 3) host.block[i] = uint8_t(i * 5);
  int32_t bytes = 0;
  if (host.blockBytes <= (1 << 20)) QT_Encoder_audio(host.block.data(), 0, &bytes);
}

void init(Host& host, Input& in) {
  switch (in.byte() % 5) {
    case 0: QT_Encoder_init(host.path.c_str()); break;
    case 1: QT_Encoder_init(""); break;
    case 2: QT_Encoder_init("."); break;  // a directory
    case 3: QT_Encoder_init(nullptr); break;
    default: QT_Encoder_init((host.path + std::string(300, 'x')).c_str()); break;
  }
}

void call(Host& host, Input& in) {
  const int32_t path = in.byte() % 3 == 0 ? 2 : 1;
  switch (in.byte() % 18) {
    case 0: init(host, in); break;
    case 1: {
      const int32_t w = in.side(), h = in.side();
      setSize(host, w, h);
      QT_Encoder_v_SetParams(w, h);
      break;
    }
    case 2: {
      const Size big = in.pick(kBigSizes);
      setSize(host, big.width, big.height);
      QT_Encoder_v_SetParams(big.width, big.height);
      break;
    }
    case 3: QT_Encoder_v_SetParamsEx(in.pick(kTimings), in.pick(kTimings), in.pick(kInputFormats), in.pick(kVideoCodes)); break;
    case 4: QT_Encoder_a_SetParamsSrc(int32_t(in.byte() % 10), in.pick(kRates), in.pick(kSampleSizes)); break;
    case 5: QT_Encoder_a_SetParamsDst(int32_t(in.byte() % 10), in.pick(kRates), in.pick(kSampleSizes)); break;
    case 6: QT_Encoder_a_SetParamsEx(in.pick(kSoundCodes), in.pick(kSoundCodes)); break;
    case 7: {
      const int32_t w = in.side(), h = in.side();
      setSize(host, w, h);
      QT_Encoder_SetParams(w, h, in.pick(kTimings), in.pick(kTimings), in.pick(kInputFormats), in.pick(kVideoCodes),
                           int32_t(in.byte() % 10), in.pick(kRates), in.pick(kSampleSizes), fourcc("NONE"),
                           int32_t(in.byte() % 10), in.pick(kRates), in.pick(kSampleSizes), in.pick(kSoundCodes));
      break;
    }
    case 8: {
      int32_t accepted = host.blockBytes;
      QT_Encoder_start(&accepted, in.pick(kBlockLengths), path);
      host.blockBytes = accepted;
      break;
    }
    case 9: QT_Encoder_video_start(path); break;
    case 10: {
      int32_t accepted = host.blockBytes;
      QT_Encoder_audio_start(&accepted, in.pick(kBlockLengths));
      host.blockBytes = accepted;
      break;
    }
    case 11:
    case 12: addFrame(host, in, path); break;
    case 13:
    case 14: addBlock(host, in); break;
    case 15: QT_Encoder_stop(path); break;
    case 16: in.byte() % 2 ? QT_Encoder_video_stop(path) : QT_Encoder_audio_stop(); break;
    default: QT_Encoder_release(); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("qtplugin-encoder-fuzz-" + std::to_string(getpid()) + ".mov"))
          .string();
  Host host;
  host.path = path;
  Input in(data, size);
  // The setters' values outlive a release: each input starts from the same ones, both tracks off.
  QT_Encoder_SetParams(16, 16, 1, 25, fourcc("y420"), fourcc("jpeg"), 2, 44100, 16, fourcc("NONE"), 2, 44100, 16,
                       fourcc("twos"));
  QT_Encoder_v_SetParams(0, 0);
  QT_Encoder_a_SetParamsDst(0, 0, 0);
  setSize(host, 16, 16);
  // A bounded number of calls, so that every unit stays quick.
  for (int calls = 0; calls < 64 && !in.empty(); ++calls) call(host, in);
  QT_Encoder_release();
  (void)QT_Encoder_ftell();
  std::remove(path.c_str());  // each input writes its own movie
  return 0;
}
