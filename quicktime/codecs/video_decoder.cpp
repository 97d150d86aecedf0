// SPDX-License-Identifier: LGPL-2.1-or-later
#include "quicktime/codecs/video_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "quicktime/codecs/codec_threads.h"
#include "quicktime/codecs/ffmpeg_handles.h"
#include "quicktime/codecs/ffmpeg_libraries.h"
#include "quicktime/codecs/jpeg_frame_threads.h"
#include "quicktime/codecs/reused_buffers.h"
#include "quicktime/codecs/turbo_jpeg.h"
#include "quicktime/codecs/video_formats.h"
#include "quicktime/core/result_codes.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/pixdesc.h>
}

namespace qt::codecs {

namespace {

// Turns compressed video samples into pictures and describes those pictures to callers. A caller
// fills the memory from sampleBuffer() and calls decode(), which consumes it and appends whatever
// pictures are ready, perhaps those of earlier samples; drain() fetches the rest at the end, and
// reset() forgets what is under way. JPEG samples try libjpeg-turbo first, on this thread or on
// several, and fall back to an FFmpeg decoder opened at the first need; other formats use FFmpeg
// from the start. Each picture carries its sample's tag as its pts, which is how callers match the
// two.
OSErr resultOf(int error) { return error == AVERROR(ENOMEM) ? memFullErr : codecErr; }

// libavcodec's tags put the first character in the lowest byte.
unsigned int codecTagOf(FourCharCode format) {
  // Reverses the four bytes: 'jpeg', 0x6A706567, becomes 0x6765706A.
  return (format >> 24) | ((format >> 8) & 0xFF00) | ((format << 8) & 0xFF0000) | (format << 24);
}

}  // namespace

// The J formats share the layout of their plain twins, as they differ in range alone, which view()
// reports apart. Formats with alpha count as their opaque twins, since the first three planes are
// the same.
PixelLayout layoutOf(int pixelFormat) {
  switch (AVPixelFormat(pixelFormat)) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
      return PixelLayout::yuv420p;
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
      return PixelLayout::yuv422p;
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P:
      return PixelLayout::yuv444p;
    case AV_PIX_FMT_YUV422P10LE:
      return PixelLayout::yuv422p10;
    case AV_PIX_FMT_YUV444P10LE:
    case AV_PIX_FMT_YUVA444P10LE:
      return PixelLayout::yuv444p10;
    case AV_PIX_FMT_YUV444P12LE:
    case AV_PIX_FMT_YUVA444P12LE:
      return PixelLayout::yuv444p12;
    case AV_PIX_FMT_UYVY422:
      return PixelLayout::uyvy422;
    case AV_PIX_FMT_YUYV422:
      return PixelLayout::yuyv422;
    default:
      return PixelLayout::other;
  }
}

bool isJpegRangeFormat(int pixelFormat) {
  return pixelFormat == AV_PIX_FMT_YUVJ420P || pixelFormat == AV_PIX_FMT_YUVJ422P || pixelFormat == AV_PIX_FMT_YUVJ444P;
}

// Formats with an unused fourth byte share the layout of those with alpha there, so the layout
// does not tell whether that byte means anything.
RgbLayout rgbLayoutOf(int pixelFormat) {
  switch (AVPixelFormat(pixelFormat)) {
    case AV_PIX_FMT_RGB555LE: return RgbLayout::rgb555le;
    case AV_PIX_FMT_RGB555BE: return RgbLayout::rgb555be;
    case AV_PIX_FMT_RGB565LE: return RgbLayout::rgb565le;
    case AV_PIX_FMT_RGB565BE: return RgbLayout::rgb565be;
    case AV_PIX_FMT_RGB24: return RgbLayout::rgb24;
    case AV_PIX_FMT_BGR24: return RgbLayout::bgr24;
    case AV_PIX_FMT_ARGB:
    case AV_PIX_FMT_0RGB: return RgbLayout::argb;
    case AV_PIX_FMT_RGBA:
    case AV_PIX_FMT_RGB0: return RgbLayout::rgba;
    case AV_PIX_FMT_ABGR:
    case AV_PIX_FMT_0BGR: return RgbLayout::abgr;
    case AV_PIX_FMT_BGRA:
    case AV_PIX_FMT_BGR0: return RgbLayout::bgra;
    case AV_PIX_FMT_GBRP10LE: return RgbLayout::gbrp10;
    case AV_PIX_FMT_GBRP12LE: return RgbLayout::gbrp12;
    case AV_PIX_FMT_PAL8: return RgbLayout::pal8;
    default: return RgbLayout::none;
  }
}

void DecodedFrame::Release::operator()(AVFrame* frame) const { av_frame_free(&frame); }

// The tag that decode() put on the sample, carried through FFmpeg's reordering as the pts. The
// best-effort timestamp stands in when a decoder gives no pts.
int64_t DecodedFrame::tag() const {
  if (!frame_) return AV_NOPTS_VALUE;
  return frame_->pts != AV_NOPTS_VALUE ? frame_->pts : frame_->best_effort_timestamp;
}

// The view points into the frame's own planes and holds no reference, so it must not outlive the
// frame. Without a frame it is a default view.
PictureView DecodedFrame::view() const {
  PictureView view;
  if (!frame_) return view;
  const auto format = AVPixelFormat(frame_->format);
  view.layout = layoutOf(format);
  view.pixelFormat = frame_->format;
  view.width = frame_->width;
  view.height = frame_->height;
  for (int i = 0; i < kMaxPlanes; ++i) {
    view.planes[i] = frame_->data[i];
    view.strides[i] = frame_->linesize[i];
  }
  // Both signs are needed: TurboJpeg can give YUVJ440P and YUVJ411P, which isJpegRangeFormat()
  // does not list, but it sets color_range on every frame.
  view.fullRange = isJpegRangeFormat(format) || frame_->color_range == AVCOL_RANGE_JPEG;
  return view;
}

// A new reference to the same pixels, not a copy of them. The result is empty when this frame is,
// or without memory.
DecodedFrame DecodedFrame::share() const { return DecodedFrame(frame_ ? av_frame_clone(frame_.get()) : nullptr); }

// Gives the plain format for each layout, so a trip through layoutOf() loses the J and alpha
// variants: YUVJ420P comes back as YUV420P. -1 is FFmpeg's value for no format.
int pixelFormatOf(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::yuv420p: return AV_PIX_FMT_YUV420P;
    case PixelLayout::yuv422p: return AV_PIX_FMT_YUV422P;
    case PixelLayout::yuv444p: return AV_PIX_FMT_YUV444P;
    case PixelLayout::yuv422p10: return AV_PIX_FMT_YUV422P10LE;
    case PixelLayout::yuv444p10: return AV_PIX_FMT_YUV444P10LE;
    case PixelLayout::yuv444p12: return AV_PIX_FMT_YUV444P12LE;
    case PixelLayout::uyvy422: return AV_PIX_FMT_UYVY422;
    case PixelLayout::yuyv422: return AV_PIX_FMT_YUYV422;
    case PixelLayout::other: break;
  }
  return -1;
}

// Moves the plane pointers and copies no pixels, so the result lives as long as the source's
// planes. The rectangle is not checked: it must lie inside the picture.
PictureView cropPicture(const PictureView& picture, int left, int top, int width, int height) {
  PictureView out = picture;
  out.width = width;
  out.height = height;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(picture.pixelFormat));
  // Pixels packed into bits have no byte step to move by, so for these formats the planes stay
  // where they are and the size alone changes.
  if (!desc || (desc->flags & AV_PIX_FMT_FLAG_BITSTREAM)) return out;
  // A palette travels in the second plane and is not moved.
  const int planes =
      (desc->flags & AV_PIX_FMT_FLAG_PAL) ? 1 : av_pix_fmt_count_planes(AVPixelFormat(picture.pixelFormat));
  for (int plane = 0; plane < planes && plane < kMaxPlanes; ++plane) {
    // With 4:2:0 a left edge of 10 is column 5 of the chroma planes. RGB planes have shifts of 0
    // and move like luma.
    const bool chroma = plane == 1 || plane == 2;
    const int x = chroma ? (left >> desc->log2_chroma_w) : left;
    const int y = chroma ? (top >> desc->log2_chroma_h) : top;
    int step = 0;
    // The step is the distance in bytes from one pixel to the next in this plane, such as 3 for
    // RGB24.
    for (int c = 0; c < desc->nb_components; ++c)
      if (desc->comp[c].plane == plane) step = desc->comp[c].step;
    // Packed 4:2:2 steps by pixel pairs.
    const bool pairs = desc->log2_chroma_w == 1 && planes == 1;
    // In packed 4:2:2 the loop above ends on a chroma component's step of 4, which spans two
    // pixels. Hence a left edge of 6 is 12 bytes in, and 7 falls back to the same pair.
    const int64_t column = pairs ? int64_t(x / 2) * 4 : int64_t(x) * step;
    out.planes[plane] = picture.planes[plane] + int64_t(y) * picture.strides[plane] + column;
  }
  return out;
}

struct VideoDecoder::Session {
  // Kept whole because FFmpeg's decoder may be opened long after the session, and the palette goes
  // with every packet.
  VideoDecoderSetup setup;
  // FFmpeg's decoder, opened with the session but for JPEG (see open()).
  CodecContextPtr context;
  PacketPtr packet;
  ReusedBuffers samples;
  // The sample between sampleBuffer() and decode(), which hands it on or lets it go. `pendingSize`
  // leaves out the padding behind it.
  BufferPtr pending;
  size_t pendingSize = 0;
  // Set by drain() and cleared by reset(): FFmpeg refuses packets after the end has been signalled
  // until it is flushed.
  bool draining = false;
  // JPEG pictures go through libjpeg-turbo, on the caller's thread or on
  // several; those it leaves go through FFmpeg's JPEG decoder in their turn.
  // That decoder has no threads, so each of its pictures comes out before
  // the next sample goes in, and the order holds.
  std::unique_ptr<TurboJpeg> jpeg;
  // open() sets at most one of `jpeg` and `jpegThreads`.
  std::unique_ptr<JpegFrameThreads> jpegThreads;
};

VideoDecoder::VideoDecoder(std::unique_ptr<Session> session) : session_(std::move(session)) {}
VideoDecoder::~VideoDecoder() = default;

OSErr VideoDecoder::open(const VideoDecoderSetup& setup, std::unique_ptr<VideoDecoder>& decoder) {
  decoder.reset();
  // Needed for JPEG too, since libjpeg-turbo's pictures also go out in FFmpeg's frames and
  // buffers.
  if (!loadFfmpeg(FfmpegLibrary::avutil)) return noCodecErr;
  std::unique_ptr<Session> session(new (std::nothrow) Session);
  if (!session) return memFullErr;
  session->setup = setup;
  if (TurboJpeg::decodes(setup.format)) {
    // FFmpeg's decoder waits for a picture that libjpeg-turbo leaves, so
    // that JPEG movies do without libavcodec and all it loads.
    const int threads = JpegFrameThreads::threadsToUse();
    // Threads that cannot be opened leave this null, and the decoder on the caller's thread takes
    // their place.
    if (threads > 1)
      session->jpegThreads = JpegFrameThreads::open(setup.format, setup.width, setup.height, threads);
    if (!session->jpegThreads)
      session->jpeg = TurboJpeg::open(setup.format, setup.width, setup.height);
  }
  // Reached by formats other than JPEG, and by JPEG when neither of its decoders could be made.
  if (!session->jpeg && !session->jpegThreads)
    if (const OSErr error = openFfmpegDecoder(*session); error != noErr) return error;
  decoder.reset(new (std::nothrow) VideoDecoder(std::move(session)));
  return decoder ? noErr : memFullErr;
}

// The session receives the context and packet at the very end, so a failure leaves `context` null
// and decodeWithFfmpeg() tries again with the next picture it gets.
OSErr VideoDecoder::openFfmpegDecoder(Session& session) {
  const VideoDecoderSetup& setup = session.setup;
  if (!loadFfmpeg(FfmpegLibrary::avcodec)) return noCodecErr;
  const AVCodec* codec = avcodec_find_decoder(videoCodecFor(setup.format, !setup.extradata.empty()));
  if (!codec) return noCodecErr;
  CodecContextPtr made(allocateQuietContext(codec));
  PacketPtr packet(av_packet_alloc());
  if (!made || !packet) return memFullErr;
  AVCodecContext& context = *made;
  context.codec_tag = codecTagOf(setup.format);
  context.width = context.coded_width = setup.width;
  context.height = context.coded_height = setup.height;
  context.bits_per_coded_sample = setup.depth;
  context.thread_count = codecThreadCount();
  // Allows both kinds of threads. Frame threads delay the output, so a picture may come out
  // several samples after its own.
  context.thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  // The exact IDCT, so that every build gives the same pictures: 32-bit x86
  // would otherwise take an MMX one that rounds some blocks differently.
  context.idct_algo = FF_IDCT_SIMPLE;
  if (!setup.extradata.empty()) {
    // 64 MiB, which also keeps the size within FFmpeg's int.
    if (setup.extradata.size() > 1 << 26) return codecErr;
    // Must come from FFmpeg's allocator, as the context frees it. The zeroed padding is there
    // because FFmpeg's bit readers may read past the end.
    context.extradata = static_cast<uint8_t*>(av_mallocz(setup.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!context.extradata) return memFullErr;
    std::memcpy(context.extradata, setup.extradata.data(), setup.extradata.size());
    context.extradata_size = int(setup.extradata.size());
  }
  if (const int error = avcodec_open2(&context, codec, nullptr); error < 0) return resultOf(error);
  session.context = std::move(made);
  session.packet = std::move(packet);
  return noErr;
}

uint8_t* VideoDecoder::sampleBuffer(size_t size) {
  Session& s = *session_;
  // Keeps size and padding together within an int, the type of the packet's size.
  if (size > size_t(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE) return nullptr;
  const size_t padded = size + AV_INPUT_BUFFER_PADDING_SIZE;
  // Lets an undecoded sample go before asking for the next buffer. When that fails, `pending`
  // stays null and decode() answers memFullErr.
  s.pending.reset();
  s.pending.reset(s.samples.get(padded));
  if (!s.pending) return nullptr;
  s.pendingSize = size;
  // The buffer may hold an earlier sample's bytes, so the padding is cleared each time.
  std::memset(s.pending->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  return s.pending->data;
}

OSErr VideoDecoder::decode(int64_t tag, bool sync, std::deque<DecodedFrame>& out) {
  Session& s = *session_;
  if (!s.pending) return memFullErr;
  // A sample after drain() starts afresh. reset() leaves `pending` alone, so the sample just
  // filled in survives it.
  if (s.draining) reset();
  if (s.jpegThreads) return decodeOnThreads(tag, sync, out);
  // When libjpeg-turbo leaves the picture, `pending` is still whole and goes on to FFmpeg below. A
  // picture made here never was in a packet, so its tag is set by hand.
  if (s.jpeg)
    if (AVFrame* picture = s.jpeg->decode(s.pending->data, s.pendingSize)) {
      picture->pts = tag;
      s.pending.reset();
      out.emplace_back(picture);
      return noErr;
    }
  return decodeWithFfmpeg(tag, sync, out);
}

// Queues this sample and hands out the pictures that are due. With 4 threads the first three calls
// give nothing and the fourth gives the first sample's picture, so the result may speak of an
// earlier sample.
OSErr VideoDecoder::decodeOnThreads(int64_t tag, bool sync, std::deque<DecodedFrame>& out) {
  Session& s = *session_;
  JpegFrameThreads::Sample sample;
  sample.bytes = std::move(s.pending);
  sample.size = s.pendingSize;
  sample.tag = tag;
  sample.sync = sync;
  if (!s.jpegThreads->put(sample)) return memFullErr;
  // A picture comes out once every thread has one under way: as many
  // samples ahead as FFmpeg's frame threads take.
  OSErr result = noErr;
  while (s.jpegThreads->held() >= size_t(s.jpegThreads->threads())) result = takeDecoded(out);
  return result;
}

OSErr VideoDecoder::takeDecoded(std::deque<DecodedFrame>& out) {
  Session& s = *session_;
  JpegFrameThreads::Sample sample = s.jpegThreads->take();
  if (sample.picture) {
    sample.picture->pts = sample.tag;
    out.emplace_back(sample.picture.release());
    return noErr;
  }
  // The sample goes back into `pending`, where decodeWithFfmpeg() looks for it, along with the tag
  // and sync flag of its own decode() call.
  s.pending = std::move(sample.bytes);
  s.pendingSize = sample.size;
  return decodeWithFfmpeg(sample.tag, sample.sync, out);
}

// Sends `pending` as one packet and collects every picture that is ready. `pending` must be set:
// its buffer is read without a check.
OSErr VideoDecoder::decodeWithFfmpeg(int64_t tag, bool sync, std::deque<DecodedFrame>& out) {
  Session& s = *session_;
  // A JPEG picture that libjpeg-turbo left: without FFmpeg's decoder it is refused.
  if (!s.context)
    if (const OSErr error = openFfmpegDecoder(s); error != noErr) return error == memFullErr ? error : codecErr;
  AVPacket& packet = *s.packet;
  // Clears what a call that returned early, without memory for the palette, left in the packet.
  av_packet_unref(&packet);
  // The packet takes over the buffer, and the unref below gives it back; a threaded decoder holds
  // a reference of its own.
  packet.buf = s.pending.release();
  packet.data = packet.buf->data;
  packet.size = int(s.pendingSize);
  packet.pts = tag;
  packet.dts = AV_NOPTS_VALUE;
  packet.flags = sync ? AV_PKT_FLAG_KEY : 0;
  // Palettised decoders take their colours with every sample.
  const std::vector<uint32_t>& palette = s.setup.palette;
  if (!palette.empty()) {
    uint8_t* colours = av_packet_new_side_data(&packet, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
    if (!colours) return memFullErr;
    std::memset(colours, 0, AVPALETTE_SIZE);
    // A palette of 16 colours fills 64 of the 1024 bytes and leaves the others zero; anything past
    // 256 colours is cut.
    std::memcpy(colours, palette.data(), std::min<size_t>(palette.size() * 4, AVPALETTE_SIZE));
  }
  OSErr result = noErr;
  int error = avcodec_send_packet(s.context.get(), &packet);
  // The decoder takes no input until its pictures are fetched. The refused packet is unchanged and
  // can be sent again.
  if (error == AVERROR(EAGAIN)) {
    receive(out);
    error = avcodec_send_packet(s.context.get(), &packet);
  }
  if (error < 0) result = resultOf(error);
  av_packet_unref(&packet);
  // Runs after a failed send too, since pictures of earlier samples may be waiting.
  receive(out);
  return result;
}

void VideoDecoder::receive(std::deque<DecodedFrame>& out) {
  AVCodecContext* context = session_->context.get();
  // A picture that fails inside the decoder's threads surfaces here; the
  // ones after it still come, up to a bound that no real decoder reaches.
  for (int failures = 0; failures < 64;) {
    AVFrame* frame = av_frame_alloc();
    if (!frame) return;
    // Owns the frame from here, so that each way out of the loop frees it.
    DecodedFrame decoded(frame);
    const int error = avcodec_receive_frame(context, frame);
    // The decoder wants more input, has given its last picture, or lacks memory: nothing more
    // comes in this call.
    if (error == AVERROR(EAGAIN) || error == AVERROR_EOF || error == AVERROR(ENOMEM)) return;
    if (error < 0) {
      ++failures;
      continue;
    }
    out.push_back(std::move(decoded));
  }
}

void VideoDecoder::drain(std::deque<DecodedFrame>& out) {
  Session& s = *session_;
  if (s.draining) return;
  // Comes before the end is signalled, because a picture that libjpeg-turbo leaves must still be
  // sent to FFmpeg. Errors of single pictures are dropped, so that the others still come out.
  if (s.jpegThreads)
    while (s.jpegThreads->held() > 0) (void)takeDecoded(out);
  s.draining = true;
  if (!s.context) return;
  // A null packet signals the end, and the decoder then gives up the pictures it was holding back.
  avcodec_send_packet(s.context.get(), nullptr);
  receive(out);
}

// Drops queued samples and pictures not yet handed out, as when playback jumps. The flush also
// lets FFmpeg take packets again after a drain.
void VideoDecoder::reset() {
  if (session_->jpegThreads) session_->jpegThreads->clear();
  if (session_->context) avcodec_flush_buffers(session_->context.get());
  session_->draining = false;
}

}  // namespace qt::codecs
