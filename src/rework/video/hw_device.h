#pragma once
// The process-wide hardware decoding device. It is created at most once per process, the first
// time a video decoder opens; every decoder then shares it, or decodes in software when creation
// failed. One line on standard error reports the outcome, once per process.

extern "C" {
#include <libavutil/hwcontext.h>
}

namespace velto::media {

// Chooses the device type to try (VAAPI unless told otherwise). Has effect only before the first
// call of shared_hw_device(); answers whether it did. Any thread.
bool choose_hw_device_type(AVHWDeviceType type);

// The shared device context, or null when there is none. The first call attempts creation under
// a once-only guard (concurrent first callers wait for it). The reference stays owned here and
// lives until the process ends; callers take their own with av_buffer_ref. Any thread.
AVBufferRef* shared_hw_device();

// The type that was (or will be) tried.
AVHWDeviceType hw_device_type();

// The device type's name as the diagnostics show it, e.g. "AV_HWDEVICE_TYPE_VAAPI".
const char* hw_device_type_label(AVHWDeviceType type);

}  // namespace velto::media
