// Conversions that the picture buffers leave to libswscale: pixel layouts
// without a loop of their own, and changes of size.
#pragma once

#include <memory>

#include "quicktime/codecs/decoded_picture.h"
#include "quicktime/core/mac_types.h"

struct SwsContext;

namespace qt::codecs {

class PictureScaler {
 public:
  PictureScaler();
  ~PictureScaler();
  PictureScaler(const PictureScaler&) = delete;
  PictureScaler& operator=(const PictureScaler&) = delete;

  // Converts `source` into `target`, scaling it to the target's size. The
  // target is video range. codecErr for a format libswscale cannot read,
  // memFullErr without memory.
  [[nodiscard]] OSErr convert(const PictureView& source, const PictureTarget& target);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace qt::codecs
