// The plug-in side of an opened media file, as the file's block sees it.
#pragma once

#include <string>

namespace ksc {

// What a block asks of the plug-in that opened it: log lines under the plug-in's name and the options
// a block copies when it opens.
class FFmpegBlockOwner {
public:
    virtual void block_trace(const char* text) = 0;
    virtual void block_trace_error(const char* text) = 0;
    virtual int get_num_video_threads() const = 0;
    virtual int get_num_audio_threads() const = 0;
    virtual const std::string& get_hw_device() const = 0;
    virtual int get_scaler_flags() const = 0;
    virtual int get_pixel_format_code() const = 0;

protected:
    ~FFmpegBlockOwner() = default;
};

} // namespace ksc
