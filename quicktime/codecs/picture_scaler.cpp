#include "quicktime/codecs/picture_scaler.h"

#include <cstring>
#include <new>
#include <vector>

#include "quicktime/codecs/ffmpeg_handles.h"
#include "quicktime/core/result_codes.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace qt::codecs {

struct PictureScaler::Context {
  SwsContext* scale = nullptr;  // kept between calls by sws_getCachedContext
  std::vector<uint8_t> oddRows;  // whole pixel pairs, for a packed target of odd width
  ~Context() { sws_freeContext(scale); }
};

PictureScaler::PictureScaler() = default;
PictureScaler::~PictureScaler() = default;

OSErr PictureScaler::convert(const PictureView& source, const PictureTarget& target) {
  if (!context_) {
    context_.reset(new (std::nothrow) Context);
    if (!context_) return memFullErr;
  }
  const auto sourceFormat = AVPixelFormat(source.pixelFormat);
  if (!av_pix_fmt_desc_get(sourceFormat) || !sws_isSupportedInput(sourceFormat)) return codecErr;
  const auto targetFormat = AVPixelFormat(pixelFormatOf(target.layout));
  // ffmpeg's own default filter, so that pictures converted here match its tools'.
  const int flags = SWS_BICUBIC;
  context_->scale = sws_getCachedContext(context_->scale, source.width, source.height, sourceFormat, target.width,
                                         target.height, targetFormat, flags, nullptr, nullptr, nullptr);
  if (!context_->scale) return memFullErr;
  int* inverse = nullptr;
  int* table = nullptr;
  int sourceRange = 0, targetRange = 0, brightness = 0, contrast = 0, saturation = 0;
  if (sws_getColorspaceDetails(context_->scale, &inverse, &sourceRange, &table, &targetRange, &brightness,
                               &contrast, &saturation) >= 0) {
    sws_setColorspaceDetails(context_->scale, inverse, source.fullRange ? 1 : sourceRange, table, 0, brightness,
                             contrast, saturation);
  }
  int sourceStrides[kMaxPlanes];
  for (int i = 0; i < kMaxPlanes; ++i) sourceStrides[i] = int(source.strides[i]);
  // libswscale reads four plane pointers and strides on either side.
  uint8_t* targetPlanes[4] = {target.planes[0], target.planes[1], target.planes[2], nullptr};
  int targetStrides[4] = {int(target.strides[0]), int(target.strides[1]), int(target.strides[2]), 0};
  // libswscale writes packed 4:2:2 in whole pixel pairs: an odd last pixel
  // would reach past the target's row, so such rows go through a buffer.
  const bool oddPacked = target.layout == PixelLayout::uyvy422 && (target.width & 1);
  const size_t pairRow = size_t(target.width + 1) * 2;
  if (oddPacked) {
    try {
      context_->oddRows.resize(pairRow * size_t(target.height));
    } catch (const std::bad_alloc&) {
      return memFullErr;
    }
    targetPlanes[0] = context_->oddRows.data();
    targetStrides[0] = int(pairRow);
  }
  const int rows = sws_scale(context_->scale, source.planes, sourceStrides, 0, source.height, targetPlanes,
                             targetStrides);
  if (rows <= 0) return codecErr;
  if (oddPacked)
    for (int y = 0; y < target.height; ++y)
      std::memcpy(target.planes[0] + y * target.strides[0], context_->oddRows.data() + size_t(y) * pairRow,
                  size_t(target.width) * 2);
  return noErr;
}

}  // namespace qt::codecs
