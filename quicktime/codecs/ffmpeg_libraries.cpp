// SPDX-License-Identifier: LGPL-2.1-or-later
// The library is not linked against FFmpeg: it defines the FFmpeg functions
// the codecs call, each forwarding through a pointer that dlsym found in the
// library of the very soname the headers belong to, opened on first use.
// The definitions take FFmpeg's declarations from its headers, so a wrong
// signature does not compile, and they stay inside the library (hidden).
#include "quicktime/codecs/ffmpeg_libraries.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/avdct.h>
#include <libavutil/buffer.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/macros.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace qt::codecs {

namespace {

// Opens one library and finds its functions; the first that fails is said
// on standard error, once, since the tables are filled once.
class Resolver {
 public:
  // Members are initialised in the order they are declared, and ok_ has its true before this body
  // runs, so a fail() here is not overwritten and can already print soname_. RTLD_LOCAL keeps
  // FFmpeg's symbols out of the scope that later loaded objects resolve against.
  explicit Resolver(const char* soname) : soname_(soname), handle_(dlopen(soname, RTLD_LAZY | RTLD_LOCAL)) {
    // Never closed: FFmpeg's threads and buffers may outlive any session.
    if (!handle_) fail(dlerror());
  }
  // One missing function is enough to make this false for the whole library, so a partly filled
  // table is not handed out.
  bool ok() const { return ok_; }

  // The slot's own type is deduced as Function, so the cast from dlsym's void* always yields the
  // signature that the header declares for that name.
  template <typename Function>
  void operator()(Function& slot, const char* name) {
    // After a failure the remaining names are skipped. This keeps the message to one line, and it
    // keeps a null handle away from dlsym, which glibc would take as RTLD_DEFAULT and search the
    // whole process.
    if (!ok_) return;
    slot = reinterpret_cast<Function>(dlsym(handle_, name));
    // A function's address is not null, so null means not found. dlerror() must be read before
    // another dl call replaces its message.
    if (!slot) fail(dlerror());
  }

 private:
  // dlerror() may return null when it has no error pending, and a null for %s is undefined, hence
  // the fallback text.
  void fail(const char* reason) {
    ok_ = false;
    std::fprintf(stderr, "qtplugin: cannot load %s, so the codecs that need it are unavailable: %s\n", soname_,
                 reason ? reason : "unknown reason");
  }

  // Borrowed, not copied: the callers pass a table's kSoname, a string literal that lives as long
  // as the process.
  const char* soname_;
  void* handle_;
  // Goes from true to false once and is never set back.
  bool ok_ = true;
};

// The functions the codecs call, by library.
#define QT_AVUTIL_FUNCTIONS(X)                                                                             \
  X(av_buffer_allocz) X(av_buffer_create) X(av_buffer_pool_get) X(av_buffer_pool_init)                     \
  X(av_buffer_pool_uninit) X(av_buffer_ref) X(av_buffer_unref) X(av_channel_layout_copy)                   \
  X(av_channel_layout_default) X(av_frame_alloc) X(av_frame_clone) X(av_frame_free) X(av_frame_get_buffer) \
  X(av_frame_make_writable) X(av_frame_unref) X(av_free) X(av_get_bytes_per_sample) X(av_mallocz)          \
  X(av_opt_set_int) X(av_pix_fmt_count_planes) X(av_pix_fmt_desc_get) X(av_sample_fmt_is_planar)           \
  X(av_samples_fill_arrays) X(av_samples_get_buffer_size)
// Each name listed is required: one that the installed library lacks makes the whole library
// unavailable, even to sessions that would not call it. A new function needs an entry here and a
// forwarder below; a forwarder without its entry does not compile, because the table has no such
// member.
#define QT_AVCODEC_FUNCTIONS(X)                                                                            \
  X(av_new_packet) X(av_packet_alloc) X(av_packet_free) X(av_packet_new_side_data) X(av_packet_unref)      \
  X(avcodec_alloc_context3) X(avcodec_dct_alloc) X(avcodec_dct_init) X(avcodec_default_get_buffer2)        \
  X(avcodec_find_decoder) X(avcodec_find_decoder_by_name) X(avcodec_find_encoder) X(avcodec_flush_buffers) \
  X(avcodec_free_context) X(avcodec_open2) X(avcodec_receive_frame) X(avcodec_receive_packet)              \
  X(avcodec_send_frame) X(avcodec_send_packet)
#define QT_SWSCALE_FUNCTIONS(X)                                                                                \
  X(sws_alloc_context) X(sws_freeContext) X(sws_getColorspaceDetails) X(sws_getContext) X(sws_init_context)    \
  X(sws_isSupportedInput) X(sws_scale) X(sws_scale_frame) X(sws_setColorspaceDetails)
#define QT_SWRESAMPLE_FUNCTIONS(X) \
  X(swr_alloc_set_opts2) X(swr_convert) X(swr_free) X(swr_get_out_samples) X(swr_init)

// The member has the same name as the function, so the leading :: is what reaches FFmpeg's global
// declaration. For av_free this gives decltype(&::av_free) av_free = nullptr.
#define QT_POINTER(name) decltype(&::name) name = nullptr;
// Slot and symbol come from one token, so they cannot drift apart: av_free becomes
// resolver(av_free, "av_free"). It expands inside resolve(), whose parameter must therefore be
// called resolver.
#define QT_RESOLVE(name) resolver(name, #name);
// MAJOR is expanded to its number before AV_STRINGIFY quotes it, and the adjacent literals join:
// were LIBAVCODEC_VERSION_MAJOR 60, the name would be "libavcodec.so.60". The same list is
// expanded twice, once to declare the pointers and once to fill them.
#define QT_LIBRARY(Name, library, MAJOR, FUNCTIONS)                                              \
  struct Name {                                                                                 \
    static constexpr const char* kSoname = "lib" #library ".so." AV_STRINGIFY(MAJOR);          \
    FUNCTIONS(QT_POINTER)                                                                       \
    void resolve(Resolver& resolver) { FUNCTIONS(QT_RESOLVE) }                                  \
  };

// The major version comes from the headers compiled against, because the codecs also read and
// write FFmpeg's structs directly, and a library of another major version may lay them out
// differently.
QT_LIBRARY(Avutil, avutil, LIBAVUTIL_VERSION_MAJOR, QT_AVUTIL_FUNCTIONS)
QT_LIBRARY(Avcodec, avcodec, LIBAVCODEC_VERSION_MAJOR, QT_AVCODEC_FUNCTIONS)
QT_LIBRARY(Swscale, swscale, LIBSWSCALE_VERSION_MAJOR, QT_SWSCALE_FUNCTIONS)
QT_LIBRARY(Swresample, swresample, LIBSWRESAMPLE_VERSION_MAJOR, QT_SWRESAMPLE_FUNCTIONS)

// The library's functions, found once for the process; null when it cannot be loaded.
template <typename Library>
const Library* loaded() {
  // A function-local static is initialised once even when threads race to it; the others wait for
  // the first to finish. There is one for each Library type. A failure is remembered too: null
  // stays for the rest of the process, with no second attempt.
  static const Library* const library = []() -> const Library* {
    // Static, because its address outlives the lambda. Its pointers start out null.
    static Library functions;
    // The resolver itself may go at the end of the lambda: it has no destructor that would close
    // the handle, so the addresses it found stay valid.
    Resolver resolver(Library::kSoname);
    functions.resolve(resolver);
    return resolver.ok() ? &functions : nullptr;
  }();
  return library;
}

// For the forwarders: every session asked loadFfmpeg() before it called
// FFmpeg, so a library missing here is a fault of this program's own.
template <typename Library>
const Library& use() {
  // Every forwarded call passes through here; after the first, this costs only the check that the
  // static is initialised.
  const Library* library = loaded<Library>();
  if (!library) {
    std::fprintf(stderr, "qtplugin: FFmpeg called without %s\n", Library::kSoname);
    // Many of the forwarded functions return void and could not report an error, so the process
    // ends here instead of calling through a null table.
    std::abort();
  }
  return *library;
}

}  // namespace

// Must return true for a library before any of its functions is called, or use() aborts. It opens
// only libavutil and the library asked for: a session that also scales has to ask for swscale
// separately. Repeated calls are cheap, since loaded() keeps its answer.
bool loadFfmpeg(FfmpegLibrary library) {
  // Every other library needs libavutil, and each codec session calls it too.
  if (!loaded<Avutil>()) return false;
  // There is no default case, so a compiler that warns about unhandled enumerators can point here
  // when FfmpegLibrary grows.
  switch (library) {
    // Already settled by the check above.
    case FfmpegLibrary::avutil: return true;
    case FfmpegLibrary::avcodec: return loaded<Avcodec>() != nullptr;
    case FfmpegLibrary::swscale: return loaded<Swscale>() != nullptr;
    case FfmpegLibrary::swresample: return loaded<Swresample>() != nullptr;
  }
  // Reached only by a value that is none of the enumerators.
  return false;
}

}  // namespace qt::codecs

using qt::codecs::Avcodec;
using qt::codecs::Avutil;
using qt::codecs::Swresample;
using qt::codecs::Swscale;
using qt::codecs::use;

// The definitions of FFmpeg's functions that the library calls.
#pragma GCC visibility push(hidden)
extern "C" {

// The name after the dot is the table's pointer, not this function, so the forwarders do not call
// themselves. Hidden visibility keeps another FFmpeg user in the process from binding its calls to
// these definitions.
AVBufferRef* av_buffer_allocz(size_t size) { return use<Avutil>().av_buffer_allocz(size); }
// The release callback is passed on untouched; FFmpeg calls it when the last reference to the
// buffer goes, which may be on a thread of its own.
AVBufferRef* av_buffer_create(uint8_t* data, size_t size, void (*release)(void* opaque, uint8_t* data), void* opaque,
                              int flags) {
  return use<Avutil>().av_buffer_create(data, size, release, opaque, flags);
}
AVBufferRef* av_buffer_pool_get(AVBufferPool* pool) { return use<Avutil>().av_buffer_pool_get(pool); }
AVBufferPool* av_buffer_pool_init(size_t size, AVBufferRef* (*alloc)(size_t size)) {
  return use<Avutil>().av_buffer_pool_init(size, alloc);
}
// Takes the address of the caller's pointer, which FFmpeg sets to null. Buffers still in use keep
// the pool's memory until they are returned.
void av_buffer_pool_uninit(AVBufferPool** pool) { use<Avutil>().av_buffer_pool_uninit(pool); }
AVBufferRef* av_buffer_ref(const AVBufferRef* buffer) { return use<Avutil>().av_buffer_ref(buffer); }
void av_buffer_unref(AVBufferRef** buffer) { use<Avutil>().av_buffer_unref(buffer); }
int av_channel_layout_copy(AVChannelLayout* to, const AVChannelLayout* from) {
  return use<Avutil>().av_channel_layout_copy(to, from);
}
void av_channel_layout_default(AVChannelLayout* layout, int channels) {
  use<Avutil>().av_channel_layout_default(layout, channels);
}
AVFrame* av_frame_alloc(void) { return use<Avutil>().av_frame_alloc(); }
AVFrame* av_frame_clone(const AVFrame* frame) { return use<Avutil>().av_frame_clone(frame); }
// Reached from the owner FrameFree. A unique_ptr does not call its deleter for null, so destroying
// an empty owner never gets to use() and cannot abort where FFmpeg was not loaded.
void av_frame_free(AVFrame** frame) { use<Avutil>().av_frame_free(frame); }
int av_frame_get_buffer(AVFrame* frame, int align) { return use<Avutil>().av_frame_get_buffer(frame, align); }
int av_frame_make_writable(AVFrame* frame) { return use<Avutil>().av_frame_make_writable(frame); }
void av_frame_unref(AVFrame* frame) { use<Avutil>().av_frame_unref(frame); }
// Memory from av_mallocz must come back through here, not through free(): both forward to the same
// libavutil, whose allocator may align blocks in its own way.
void av_free(void* pointer) { use<Avutil>().av_free(pointer); }
int av_get_bytes_per_sample(AVSampleFormat format) { return use<Avutil>().av_get_bytes_per_sample(format); }
void* av_mallocz(size_t size) { return use<Avutil>().av_mallocz(size); }
// The option is found by its name at run time, so a misspelt one compiles and shows only in the
// returned error.
int av_opt_set_int(void* object, const char* name, int64_t value, int flags) {
  return use<Avutil>().av_opt_set_int(object, name, value, flags);
}
int av_pix_fmt_count_planes(AVPixelFormat format) { return use<Avutil>().av_pix_fmt_count_planes(format); }
const AVPixFmtDescriptor* av_pix_fmt_desc_get(AVPixelFormat format) {
  return use<Avutil>().av_pix_fmt_desc_get(format);
}
int av_sample_fmt_is_planar(AVSampleFormat format) { return use<Avutil>().av_sample_fmt_is_planar(format); }
int av_samples_fill_arrays(uint8_t** data, int* linesize, const uint8_t* buffer, int channels, int samples,
                           AVSampleFormat format, int align) {
  return use<Avutil>().av_samples_fill_arrays(data, linesize, buffer, channels, samples, format, align);
}
int av_samples_get_buffer_size(int* linesize, int channels, int samples, AVSampleFormat format, int align) {
  return use<Avutil>().av_samples_get_buffer_size(linesize, channels, samples, format, align);
}

// The packet functions belong to libavcodec in spite of their av_ prefix. In the libavutil list
// dlsym would not find them, and that would make every library unavailable.
int av_new_packet(AVPacket* packet, int size) { return use<Avcodec>().av_new_packet(packet, size); }
AVPacket* av_packet_alloc(void) { return use<Avcodec>().av_packet_alloc(); }
void av_packet_free(AVPacket** packet) { use<Avcodec>().av_packet_free(packet); }
uint8_t* av_packet_new_side_data(AVPacket* packet, AVPacketSideDataType type, size_t size) {
  return use<Avcodec>().av_packet_new_side_data(packet, type, size);
}
void av_packet_unref(AVPacket* packet) { use<Avcodec>().av_packet_unref(packet); }
// allocateQuietContext gets its context here and then writes log_level_offset straight into the
// struct, which relies on headers and library being of the same major version.
AVCodecContext* avcodec_alloc_context3(const AVCodec* codec) { return use<Avcodec>().avcodec_alloc_context3(codec); }
AVDCT* avcodec_dct_alloc(void) { return use<Avcodec>().avcodec_dct_alloc(); }
int avcodec_dct_init(AVDCT* dct) { return use<Avcodec>().avcodec_dct_init(dct); }
// For a get_buffer2 callback that falls back to FFmpeg's own allocation. FFmpeg may run such a
// callback on its decoding threads, which the once-only initialisation in loaded() allows for.
int avcodec_default_get_buffer2(AVCodecContext* context, AVFrame* frame, int flags) {
  return use<Avcodec>().avcodec_default_get_buffer2(context, frame, flags);
}
const AVCodec* avcodec_find_decoder(AVCodecID id) { return use<Avcodec>().avcodec_find_decoder(id); }
const AVCodec* avcodec_find_decoder_by_name(const char* name) {
  return use<Avcodec>().avcodec_find_decoder_by_name(name);
}
const AVCodec* avcodec_find_encoder(AVCodecID id) { return use<Avcodec>().avcodec_find_encoder(id); }
void avcodec_flush_buffers(AVCodecContext* context) { use<Avcodec>().avcodec_flush_buffers(context); }
// Joins the context's threads, which is why CodecContextFree does not call it once
// workersHaveEnded() is true.
void avcodec_free_context(AVCodecContext** context) { use<Avcodec>().avcodec_free_context(context); }
int avcodec_open2(AVCodecContext* context, const AVCodec* codec, AVDictionary** options) {
  return use<Avcodec>().avcodec_open2(context, codec, options);
}
// FFmpeg's result is passed on unchanged, including AVERROR(EAGAIN) and AVERROR_EOF, which report
// the state of the stream and not a failure.
int avcodec_receive_frame(AVCodecContext* context, AVFrame* frame) {
  return use<Avcodec>().avcodec_receive_frame(context, frame);
}
int avcodec_receive_packet(AVCodecContext* context, AVPacket* packet) {
  return use<Avcodec>().avcodec_receive_packet(context, packet);
}
int avcodec_send_frame(AVCodecContext* context, const AVFrame* frame) {
  return use<Avcodec>().avcodec_send_frame(context, frame);
}
int avcodec_send_packet(AVCodecContext* context, const AVPacket* packet) {
  return use<Avcodec>().avcodec_send_packet(context, packet);
}

// Gives an uninitialised context, so that options can be set on it before sws_init_context;
// sws_getContext below does both steps in one.
SwsContext* sws_alloc_context(void) { return use<Swscale>().sws_alloc_context(); }
void sws_freeContext(SwsContext* context) { use<Swscale>().sws_freeContext(context); }
int sws_getColorspaceDetails(SwsContext* context, int** fromTable, int* fromRange, int** toTable, int* toRange,
                             int* brightness, int* contrast, int* saturation) {
  return use<Swscale>().sws_getColorspaceDetails(context, fromTable, fromRange, toTable, toRange, brightness,
                                                 contrast, saturation);
}
SwsContext* sws_getContext(int fromWidth, int fromHeight, AVPixelFormat fromFormat, int toWidth, int toHeight,
                           AVPixelFormat toFormat, int flags, SwsFilter* fromFilter, SwsFilter* toFilter,
                           const double* parameters) {
  return use<Swscale>().sws_getContext(fromWidth, fromHeight, fromFormat, toWidth, toHeight, toFormat, flags,
                                       fromFilter, toFilter, parameters);
}
int sws_init_context(SwsContext* context, SwsFilter* fromFilter, SwsFilter* toFilter) {
  return use<Swscale>().sws_init_context(context, fromFilter, toFilter);
}
int sws_isSupportedInput(AVPixelFormat format) { return use<Swscale>().sws_isSupportedInput(format); }
int sws_scale(SwsContext* context, const uint8_t* const from[], const int fromStrides[], int fromRow, int rows,
              uint8_t* const to[], const int toStrides[]) {
  return use<Swscale>().sws_scale(context, from, fromStrides, fromRow, rows, to, toStrides);
}
int sws_scale_frame(SwsContext* context, AVFrame* to, const AVFrame* from) {
  return use<Swscale>().sws_scale_frame(context, to, from);
}
int sws_setColorspaceDetails(SwsContext* context, const int fromTable[4], int fromRange, const int toTable[4],
                             int toRange, int brightness, int contrast, int saturation) {
  return use<Swscale>().sws_setColorspaceDetails(context, fromTable, fromRange, toTable, toRange, brightness,
                                                 contrast, saturation);
}

// The new context comes back through the first argument and the status through the result. The
// context still needs swr_init before it converts.
int swr_alloc_set_opts2(SwrContext** context, AVChannelLayout* toLayout, AVSampleFormat toFormat, int toRate,
                        AVChannelLayout* fromLayout, AVSampleFormat fromFormat, int fromRate, int logOffset,
                        void* logContext) {
  return use<Swresample>().swr_alloc_set_opts2(context, toLayout, toFormat, toRate, fromLayout, fromFormat, fromRate,
                                               logOffset, logContext);
}
// These parameter types must equal the header's exactly: functions with C linkage cannot be
// overloaded, so a header that differs even in a const stops the build here.
int swr_convert(SwrContext* context, uint8_t** to, int toCount, const uint8_t** from, int fromCount) {
  return use<Swresample>().swr_convert(context, to, toCount, from, fromCount);
}
void swr_free(SwrContext** context) { use<Swresample>().swr_free(context); }
// Gives an upper bound for the next swr_convert with that many input samples, counting those still
// buffered in the context, so it suits sizing the output.
int swr_get_out_samples(SwrContext* context, int samples) {
  return use<Swresample>().swr_get_out_samples(context, samples);
}
int swr_init(SwrContext* context) { return use<Swresample>().swr_init(context); }

}  // extern "C"
#pragma GCC visibility pop
