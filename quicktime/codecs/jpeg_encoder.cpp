// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/jpeg_encoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

extern "C" {
#include <libavcodec/avdct.h>
#include <libavutil/mem.h>
}

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include "quicktime/codecs/jpeg_huffman_tables.h"
#include "quicktime/codecs/packed_422_planes.h"
#include "quicktime/codecs/quality_level.h"
#include "quicktime/core/result_codes.h"

namespace qt::codecs {
namespace {

constexpr int kBlock = DCTSIZE;
constexpr int kComponents = 3;
constexpr int kHuffmanTablesMarker = 0xC4;  // DHT

int roundUp(int value, int step) { return (value + step - 1) / step * step; }
int blocks(int samples) { return (samples + kBlock - 1) / kBlock; }

// MPEG's default intra matrix, row by row: scaled by a quality level's
// quantiser scale over 8 it gives the level's steps, with a DC step of 8 at
// every level, as FFmpeg's JPEG encoder derives its tables from the scale.
constexpr uint8_t kIntraMatrix[DCTSIZE2] = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};
constexpr unsigned kDcStep = 8;

// The DCT's coefficients are 8 times the orthonormal ones, of samples not
// level-shifted: the DC coefficient of mid-grey, 128, is this much.
constexpr int kScale = 8;
constexpr int kMidGreyDc = 128 * kBlock * kScale;
constexpr unsigned kMaxAc = 1023, kMaxDc = 2047;  // what baseline JPEG's codes reach, at 8 bits

// A step d applied as two multiplications that keep the high 16 bits:
// x × r >> 16 >> s, with 2^s < d <= 2^(s+1) and r = ceil(2^(16+s) / d)
// below 2^16, which is x / d to within 1/16 of a step for the coefficients
// here (x below 2^15); the second multiplication, by 2^(16-s), shifts
// each lane by its own s. The same integers on every machine, with or
// without the vector instructions.
struct Quantiser {
  uint16_t bias[DCTSIZE2];
  uint16_t reciprocal[DCTSIZE2];
  uint16_t shift[DCTSIZE2];  // 2^(16-s)
  uint16_t most[DCTSIZE2];
  unsigned steps[DCTSIZE2];  // as the quantisation table says them
};

// AC coefficients are rounded down from 5/8 of a step up (a rounding toward
// zero that spends fewer bits on noise for the same error, as FFmpeg's
// encoder rounds them), the DC coefficient to the nearest step.
Quantiser quantiserFor(uint32_t quality) {
  Quantiser q{};
  const unsigned scale = unsigned(quantiserScale(quality));
  for (int i = 0; i < DCTSIZE2; ++i) {
    q.steps[i] = i == 0 ? kDcStep : std::clamp(kIntraMatrix[i] * scale / 8, 1u, 255u);
    const uint32_t divisor = q.steps[i] * kScale;
    int s = 0;
    while ((1u << (s + 1)) < divisor) ++s;
    q.bias[i] = uint16_t(i == 0 ? divisor / 2 : divisor * 3 / 8);
    q.reciprocal[i] = uint16_t(((uint32_t(1) << (16 + s)) + divisor - 1) / divisor);
    q.shift[i] = uint16_t(1u << (16 - s));
    q.most[i] = uint16_t(i == 0 ? kMaxDc : kMaxAc);
  }
  return q;
}

// Gives the bits of the coefficients that are not zero (bit i for coefficient i).
uint64_t quantise(int16_t (&dct)[DCTSIZE2], const Quantiser& q, JCOEF* out) {
  dct[0] = int16_t(dct[0] - kMidGreyDc);
  uint64_t nonzero = 0;
#ifdef __SSE2__
  __m128i rows[2];
  for (int i = 0; i < DCTSIZE2; i += 8) {
    const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(dct + i));
    const __m128i sign = _mm_srai_epi16(c, 15);
    const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(c, sign), sign);
    const auto at = [&](const uint16_t* table) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + i)); };
    __m128i l = _mm_mulhi_epu16(_mm_add_epi16(magnitude, at(q.bias)), at(q.reciprocal));
    l = _mm_min_epi16(_mm_mulhi_epu16(l, at(q.shift)), at(q.most));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi16(_mm_xor_si128(l, sign), sign));
    // Two rows' levels as bytes (saturated: none becomes zero), then which are zero.
    rows[i / 8 % 2] = l;
    if (i / 8 % 2 == 1) {
      const __m128i zero = _mm_cmpeq_epi8(_mm_packs_epi16(rows[0], rows[1]), _mm_setzero_si128());
      nonzero |= uint64_t(~unsigned(_mm_movemask_epi8(zero)) & 0xFFFF) << (i - 8);
    }
  }
#else
  const auto high16 = [](uint32_t a, uint32_t b) { return uint16_t(a * b >> 16); };
  for (int i = 0; i < DCTSIZE2; ++i) {
    const int c = dct[i];
    const uint16_t magnitude = uint16_t(c < 0 ? -c : c);
    const uint16_t l = std::min(high16(high16(uint16_t(magnitude + q.bias[i]), q.reciprocal[i]), q.shift[i]), q.most[i]);
    out[i] = JCOEF(c < 0 ? -int(l) : int(l));
    nonzero |= uint64_t(l != 0) << i;
  }
#endif
  return nonzero;
}

// libjpeg reports an error by a call that must not return: it jumps back
// to where the call into libjpeg began. Its warnings are not shown.
struct ErrorTrap {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void leave(j_common_ptr jpeg) { std::longjmp(reinterpret_cast<ErrorTrap*>(jpeg->err)->jump, 1); }

void stayQuiet(j_common_ptr) {}

// The compressed bytes go into a vector that keeps its size between
// pictures, so that after the first few pictures nothing is allocated.
struct Destination {
  jpeg_destination_mgr manager;
  std::vector<uint8_t> bytes;
  size_t used = 0;
};

Destination& destinationOf(j_compress_ptr jpeg) { return *reinterpret_cast<Destination*>(jpeg->dest); }

void startOutput(j_compress_ptr jpeg) {
  Destination& d = destinationOf(jpeg);
  d.manager.next_output_byte = d.bytes.data();
  d.manager.free_in_buffer = d.bytes.size();
}

boolean growOutput(j_compress_ptr jpeg) {
  Destination& d = destinationOf(jpeg);
  const size_t used = d.bytes.size();
  bool grown = true;
  try {
    d.bytes.resize(used * 2);
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  if (!grown) leave(reinterpret_cast<j_common_ptr>(jpeg));
  d.manager.next_output_byte = d.bytes.data() + used;
  d.manager.free_in_buffer = d.bytes.size() - used;
  return TRUE;
}

void endOutput(j_compress_ptr jpeg) {
  Destination& d = destinationOf(jpeg);
  d.used = d.bytes.size() - d.manager.free_in_buffer;
}

struct DctFree {
  void operator()(AVDCT* dct) const { av_free(dct); }
};

}  // namespace

struct JpegEncoder::Session {
  int width = 0, height = 0;
  ErrorTrap errors{};
  jpeg_compress_struct jpeg{};
  bool created = false;
  Destination destination{};
  std::unique_ptr<AVDCT, DctFree> dct;
  Quantiser quantiser{};
  // Y', Cb, Cr, each padded to whole blocks (and luma rows to whole
  // macroblocks) by repeating its last column and row.
  std::vector<uint8_t> planes;
  ptrdiff_t stride[kComponents] = {};
  int paddedRows[kComponents] = {};
  jpeg::SymbolCounts counts[2];  // for the picture's Huffman tables: luma's, chroma's
  uint8_t tables[jpeg::kMostTableBytes];  // their DHT segment's body

  ~Session() {
    if (created) jpeg_destroy_compress(&jpeg);
  }
  int samplesWide(int c) const { return c == 0 ? width : (width + 1) / 2; }
  int samplesHigh(int c) const { return c == 0 ? height : (height + 1) / 2; }
  // The blocks of a component in an MCU's side; its coefficient array holds whole MCUs.
  static int samplesPerMcu(int c) { return c == 0 ? 2 : 1; }
  int arrayColumns(int c) const { return roundUp(blocks(samplesWide(c)), samplesPerMcu(c)); }
  int arrayRows(int c) const { return roundUp(blocks(samplesHigh(c)), samplesPerMcu(c)); }
  uint8_t* plane(int c) {
    uint8_t* at = planes.data();
    for (int i = 0; i < c; ++i) at += stride[i] * paddedRows[i];
    return at;
  }
  bool configure(uint32_t quality);
  void pad();
  void transform(int c, jvirt_barray_ptr coefficients);
  void countDcDifferences(jvirt_barray_ptr (&coefficients)[kComponents]);
  bool compress();
};

// Sets up the compressor once: libjpeg keeps the settings between pictures.
bool JpegEncoder::Session::configure(uint32_t quality) {
  if (setjmp(errors.jump)) return false;
  jpeg_create_compress(&jpeg);
  created = true;
  jpeg.dest = &destination.manager;
  destination.manager.init_destination = startOutput;
  destination.manager.empty_output_buffer = growOutput;
  destination.manager.term_destination = endOutput;
  jpeg.image_width = JDIMENSION(width);
  jpeg.image_height = JDIMENSION(height);
  jpeg.input_components = kComponents;
  jpeg.in_color_space = JCS_YCbCr;
  jpeg_set_defaults(&jpeg);
  jpeg.comp_info[0].h_samp_factor = jpeg.comp_info[0].v_samp_factor = 2;  // 4:2:0
  quantiser = quantiserFor(quality);
  jpeg_add_quant_table(&jpeg, 0, quantiser.steps, 100, TRUE);
  for (int c = 0; c < kComponents; ++c) jpeg.comp_info[c].quant_tbl_no = 0;  // luma and chroma alike
  return true;
}

void JpegEncoder::Session::pad() {
  for (int c = 0; c < kComponents; ++c) {
    uint8_t* p = plane(c);
    const int wide = samplesWide(c), high = samplesHigh(c);
    const auto padded = size_t(stride[c] - wide);
    for (int r = 0; r < high; ++r) {
      uint8_t* row = p + stride[c] * r;
      std::memset(row + wide, row[wide - 1], padded);
    }
    for (int r = high; r < paddedRows[c]; ++r) std::memcpy(p + stride[c] * r, p + stride[c] * (high - 1), size_t(stride[c]));
  }
}

// The component's blocks through FFmpeg's DCT and our quantiser into
// libjpeg's coefficient array.
void JpegEncoder::Session::transform(int c, jvirt_barray_ptr coefficients) {
  alignas(16) int16_t block[DCTSIZE2];
  const uint8_t* p = plane(c);
  const int wide = blocks(samplesWide(c)), high = blocks(samplesHigh(c));
  jpeg::SymbolCounts& counted = counts[c == 0 ? 0 : 1];
  for (int by = 0; by < high; ++by) {
    JBLOCKROW row = jpeg.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&jpeg), coefficients,
                                                 JDIMENSION(by), 1, TRUE)[0];
    const uint8_t* top = p + stride[c] * by * kBlock;
    for (int bx = 0; bx < wide; ++bx) {
      dct->get_pixels_unaligned(block, top + bx * kBlock, stride[c]);
      dct->fdct(block);
      countAcSymbols(row[bx], quantise(block, quantiser, row[bx]), counted);
    }
  }
  // libjpeg looks at whole MCUs' rows of the array, though it does not code
  // the blocks below the picture: they must be written.
  for (int by = high; by < arrayRows(c); ++by)
    std::memset(jpeg.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&jpeg), coefficients, JDIMENSION(by), 1,
                                             TRUE)[0],
                0, sizeof(JBLOCK) * size_t(arrayColumns(c)));
}

// The DC differences in the scan's order: MCU by MCU, in each the four
// luma blocks row by row, then Cb's and Cr's. Luma blocks that only fill
// an MCU past the picture's edge repeat the DC before them and have no AC
// coefficients (an EOB).
void JpegEncoder::Session::countDcDifferences(jvirt_barray_ptr (&coefficients)[kComponents]) {
  const j_common_ptr common = reinterpret_cast<j_common_ptr>(&jpeg);
  const int wide = blocks(samplesWide(0)), high = blocks(samplesHigh(0));
  int previous[kComponents] = {};
  for (int my = 0; my < arrayRows(1); ++my) {
    JBLOCKARRAY luma = jpeg.mem->access_virt_barray(common, coefficients[0], JDIMENSION(2 * my), 2, FALSE);
    JBLOCKROW chroma[2] = {jpeg.mem->access_virt_barray(common, coefficients[1], JDIMENSION(my), 1, FALSE)[0],
                           jpeg.mem->access_virt_barray(common, coefficients[2], JDIMENSION(my), 1, FALSE)[0]};
    for (int mx = 0; mx < arrayColumns(1); ++mx) {
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
          const int bx = 2 * mx + x;
          if (bx < wide && 2 * my + y < high) {
            countDcDifference(luma[y][bx][0] - previous[0], counts[0]);
            previous[0] = luma[y][bx][0];
          } else {
            countDcDifference(0, counts[0]);
            ++counts[0].ac[0x00];  // EOB
          }
        }
      for (int c = 1; c < kComponents; ++c) {
        countDcDifference(chroma[c - 1][mx][0] - previous[c], counts[1]);
        previous[c] = chroma[c - 1][mx][0];
      }
    }
  }
}

bool JpegEncoder::Session::compress() {
  if (setjmp(errors.jump)) {
    jpeg_abort_compress(&jpeg);
    return false;
  }
  jvirt_barray_ptr coefficients[kComponents];
  for (int c = 0; c < kComponents; ++c)
    coefficients[c] = jpeg.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&jpeg), JPOOL_IMAGE, FALSE,
                                                    JDIMENSION(arrayColumns(c)), JDIMENSION(arrayRows(c)),
                                                    JDIMENSION(samplesPerMcu(c)));
  // Writes the file's header; the tables and the scan follow in jpeg_finish_compress.
  jpeg_write_coefficients(&jpeg, coefficients);
  counts[0] = counts[1] = jpeg::SymbolCounts{};
  for (int c = 0; c < kComponents; ++c) transform(c, coefficients[c]);
  countDcDifferences(coefficients);
  for (int t = 0; t < 2; ++t) {
    jpeg::makeHuffmanTable(counts[t], jpeg::Coefficients::dc, *jpeg.dc_huff_tbl_ptrs[t]);
    jpeg::makeHuffmanTable(counts[t], jpeg::Coefficients::ac, *jpeg.ac_huff_tbl_ptrs[t]);
    // In one segment of ours, which libjpeg does not write again. It follows
    // the file header, before the frame header, as JPEG allows tables to.
    jpeg.dc_huff_tbl_ptrs[t]->sent_table = jpeg.ac_huff_tbl_ptrs[t]->sent_table = TRUE;
  }
  const size_t length = jpeg::tablesSegment(*jpeg.dc_huff_tbl_ptrs[0], *jpeg.ac_huff_tbl_ptrs[0],
                                            *jpeg.dc_huff_tbl_ptrs[1], *jpeg.ac_huff_tbl_ptrs[1], tables);
  jpeg_write_marker(&jpeg, kHuffmanTablesMarker, tables, unsigned(length));
  jpeg_finish_compress(&jpeg);
  return true;
}

JpegEncoder::JpegEncoder(std::unique_ptr<Session> session) : session_(std::move(session)) {}

JpegEncoder::~JpegEncoder() = default;

std::unique_ptr<JpegEncoder> JpegEncoder::open(int width, int height, uint32_t quality) {
  auto session = std::unique_ptr<Session>(new (std::nothrow) Session);
  if (!session) return nullptr;
  Session& s = *session;
  s.width = width;
  s.height = height;
  s.paddedRows[0] = roundUp(height, 2 * kBlock);
  s.paddedRows[1] = s.paddedRows[2] = s.paddedRows[0] / 2;
  size_t planeBytes = 0;
  for (int c = 0; c < kComponents; ++c) {
    s.stride[c] = roundUp(s.samplesWide(c), 2 * kBlock);
    planeBytes += size_t(s.stride[c]) * size_t(s.paddedRows[c]);
  }
  jpeg_std_error(&s.errors.manager);
  s.errors.manager.error_exit = leave;
  s.errors.manager.output_message = stayQuiet;
  s.jpeg.err = &s.errors.manager;
  s.dct.reset(avcodec_dct_alloc());
  if (!s.dct || avcodec_dct_init(s.dct.get()) < 0) return nullptr;
  try {
    s.planes.assign(planeBytes, 0);
    // Room for most pictures: rarely more is needed.
    s.destination.bytes.resize(size_t(width) * size_t(height) + 4096);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!s.configure(quality)) return nullptr;
  return std::unique_ptr<JpegEncoder>(new JpegEncoder(std::move(session)));
}

OSErr JpegEncoder::encode(const uint8_t* pixels, ptrdiff_t rowBytes) {
  Session& s = *session_;
  const Planes out{s.plane(0), s.plane(1), s.plane(2), s.stride[0], s.stride[1]};
  splitPacked422(pixels, rowBytes, s.width, s.height, out, ChromaRows::even, Range::full);
  s.pad();
  return s.compress() ? noErr : memFullErr;
}

const uint8_t* JpegEncoder::data() const { return session_->destination.bytes.data(); }

size_t JpegEncoder::size() const { return session_->destination.used; }

}  // namespace qt::codecs
