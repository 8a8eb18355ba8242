#include "FfmpegSupport.h"

#include <sys/stat.h>

#include <vector>

namespace video {

bool InputFile::Open(const std::string& path, int64_t maxPixels) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  av_log_set_level(AV_LOG_ERROR);
  if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) {
    context = nullptr;
    return false;
  }
  if (maxPixels <= 0) return avformat_find_stream_info(context, nullptr) >= 0;
  std::vector<AVDictionary*> options(context->nb_streams, nullptr);
  for (AVDictionary*& o : options) av_dict_set_int(&o, "max_pixels", maxPixels, 0);
  const bool found = avformat_find_stream_info(context, options.data()) >= 0;
  for (AVDictionary*& o : options) av_dict_free(&o);
  return found;
}

InputFile::~InputFile() { avformat_close_input(&context); }

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace video
