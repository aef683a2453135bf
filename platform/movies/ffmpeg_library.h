// FFmpeg's libraries, loaded when a movie is first opened or made rather than when the program
// starts: every program links the platform, and most never play a movie. The movie decoder and
// encoder call FFmpeg through the table of functions here; the headers still give the types,
// macros and inline functions.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <array>
#include <memory>
#include <string>

namespace kve::platform {

enum class FfmpegLibrary { kUtil, kResample, kScale, kCodec, kFormat, kFilter, kCount };

// The file names of the libraries, in FfmpegLibrary order.
using FfmpegLibraryNames = std::array<std::string, static_cast<int>(FfmpegLibrary::kCount)>;

// Every function the movie module calls, with the library that exports it.
#define KVE_FFMPEG_FUNCTIONS(X)              \
  X(kUtil, av_channel_layout_copy)           \
  X(kUtil, av_channel_layout_default)        \
  X(kUtil, av_channel_layout_uninit)         \
  X(kUtil, av_frame_alloc)                   \
  X(kUtil, av_frame_free)                    \
  X(kUtil, av_frame_get_buffer)              \
  X(kUtil, av_frame_make_writable)           \
  X(kUtil, av_frame_unref)                   \
  X(kUtil, av_free)                          \
  X(kUtil, av_freep)                         \
  X(kUtil, av_get_pix_fmt)                   \
  X(kUtil, av_log_set_level)                 \
  X(kUtil, av_malloc)                        \
  X(kUtil, av_rescale)                       \
  X(kUtil, av_rescale_q)                     \
  X(kUtil, av_strdup)                        \
  X(kUtil, av_strerror)                      \
  X(kResample, swr_alloc_set_opts2)          \
  X(kResample, swr_convert)                  \
  X(kResample, swr_free)                     \
  X(kResample, swr_get_out_samples)          \
  X(kResample, swr_init)                     \
  X(kScale, sws_freeContext)                 \
  X(kScale, sws_getCachedContext)            \
  X(kScale, sws_getContext)                  \
  X(kScale, sws_scale)                       \
  X(kCodec, av_packet_alloc)                 \
  X(kCodec, av_packet_free)                  \
  X(kCodec, av_packet_rescale_ts)            \
  X(kCodec, av_packet_unref)                 \
  X(kCodec, avcodec_alloc_context3)          \
  X(kCodec, avcodec_find_decoder)            \
  X(kCodec, avcodec_find_encoder)            \
  X(kCodec, avcodec_find_encoder_by_name)    \
  X(kCodec, avcodec_flush_buffers)           \
  X(kCodec, avcodec_free_context)            \
  X(kCodec, avcodec_get_name)                \
  X(kCodec, avcodec_open2)                   \
  X(kCodec, avcodec_parameters_from_context) \
  X(kCodec, avcodec_parameters_to_context)   \
  X(kCodec, avcodec_receive_frame)           \
  X(kCodec, avcodec_receive_packet)          \
  X(kCodec, avcodec_send_frame)              \
  X(kCodec, avcodec_send_packet)             \
  X(kFormat, av_find_best_stream)            \
  X(kFormat, av_find_input_format)           \
  X(kFormat, av_interleaved_write_frame)     \
  X(kFormat, av_read_frame)                  \
  X(kFormat, av_seek_frame)                  \
  X(kFormat, av_write_trailer)               \
  X(kFormat, avformat_alloc_context)         \
  X(kFormat, avformat_alloc_output_context2) \
  X(kFormat, avformat_close_input)           \
  X(kFormat, avformat_find_stream_info)      \
  X(kFormat, avformat_free_context)          \
  X(kFormat, avformat_new_stream)            \
  X(kFormat, avformat_open_input)            \
  X(kFormat, avformat_write_header)          \
  X(kFormat, avio_alloc_context)             \
  X(kFormat, avio_closep)                    \
  X(kFormat, avio_context_free)              \
  X(kFormat, avio_open)                      \
  X(kFormat, avio_seek)                      \
  X(kFilter, av_buffersink_get_frame)        \
  X(kFilter, av_buffersrc_add_frame)         \
  X(kFilter, av_buffersrc_add_frame_flags)   \
  X(kFilter, avfilter_get_by_name)           \
  X(kFilter, avfilter_graph_alloc)           \
  X(kFilter, avfilter_graph_config)          \
  X(kFilter, avfilter_graph_create_filter)   \
  X(kFilter, avfilter_graph_free)            \
  X(kFilter, avfilter_link)

struct FfmpegFunctions {
#define KVE_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
  KVE_FFMPEG_FUNCTIONS(KVE_FFMPEG_POINTER)
#undef KVE_FFMPEG_POINTER
};

// The libraries opened by name and their functions found. Loaded libraries are never unloaded;
// only the handles are released when the set is destroyed.
class FfmpegLibraries {
 public:
  // The libraries of the major versions the headers belong to.
  static FfmpegLibraryNames BuiltNames();
  // Opens the libraries by these names and finds every function; null with the reason in error
  // when a library cannot be loaded or lacks a function.
  static std::unique_ptr<FfmpegLibraries> Load(const FfmpegLibraryNames& names, std::string& error);
  ~FfmpegLibraries();
  FfmpegLibraries(const FfmpegLibraries&) = delete;
  FfmpegLibraries& operator=(const FfmpegLibraries&) = delete;

  const FfmpegFunctions& Functions() const { return functions_; }

 private:
  FfmpegLibraries() = default;
  std::array<void*, static_cast<int>(FfmpegLibrary::kCount)> handles_{};
  FfmpegFunctions functions_;
};

// The functions of the libraries built against, loaded on the first call from any thread and
// kept for the life of the process; null with the reason in error when they cannot be loaded.
const FfmpegFunctions* LoadFfmpeg(std::string& error);

// The functions once LoadFfmpeg has given them.
const FfmpegFunctions& Ffmpeg();

}  // namespace kve::platform
