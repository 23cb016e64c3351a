/*
 * Creates one hardware decoding device per process, lazily, on the first shared_hw_device call,
 * trying the type stored beforehand by choose_hw_device_type (VAAPI unless changed). The once flag
 * serialises creation, and the attempted flag makes later choices report false. On failure the
 * device stays null, so callers decode in software; either outcome is printed once to standard
 * error.
 */
#include "rework/video/hw_device.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "rework/video/ffmpeg_error.h"

namespace velto::media {
namespace {

std::atomic<AVHWDeviceType> chosen_type{AV_HWDEVICE_TYPE_VAAPI};
std::atomic<bool> attempted{false};
std::once_flag create_once;
AVBufferRef* device = nullptr;  // written once under create_once, then only read

void create_device() {
  quiet_ffmpeg_log();
  const AVHWDeviceType type = chosen_type.load();
  AVBufferRef* created = nullptr;
  const int ret = av_hwdevice_ctx_create(&created, type, nullptr, nullptr, 0);
  if (ret >= 0 && created != nullptr) {
    device = created;
    std::fprintf(stderr, "hardware decode: %s device ready\n", hw_device_type_label(type));
  } else {
    // Releases anything the failed call left behind; the device pointer stays null.
    av_buffer_unref(&created);
    std::fprintf(stderr,
                 "hardware decode unavailable (%s device creation failed: %d) — using software "
                 "decode\n",
                 hw_device_type_label(type), ret);
  }
}

}  // namespace

bool choose_hw_device_type(AVHWDeviceType type) {
  if (attempted.load()) return false;
  chosen_type.store(type);
  return true;
}

AVBufferRef* shared_hw_device() {
  std::call_once(create_once, [] {
    // Set before creation reads chosen_type, so a choice made from here on returns false.
    attempted.store(true);
    create_device();
  });
  // call_once makes the write to device visible to every caller that returns from it.
  return device;
}

AVHWDeviceType hw_device_type() { return chosen_type.load(); }

const char* hw_device_type_label(AVHWDeviceType type) {
  switch (type) {
    case AV_HWDEVICE_TYPE_VDPAU: return "AV_HWDEVICE_TYPE_VDPAU";
    case AV_HWDEVICE_TYPE_CUDA: return "AV_HWDEVICE_TYPE_CUDA";
    case AV_HWDEVICE_TYPE_VAAPI: return "AV_HWDEVICE_TYPE_VAAPI";
    case AV_HWDEVICE_TYPE_DXVA2: return "AV_HWDEVICE_TYPE_DXVA2";
    case AV_HWDEVICE_TYPE_QSV: return "AV_HWDEVICE_TYPE_QSV";
    case AV_HWDEVICE_TYPE_VIDEOTOOLBOX: return "AV_HWDEVICE_TYPE_VIDEOTOOLBOX";
    case AV_HWDEVICE_TYPE_D3D11VA: return "AV_HWDEVICE_TYPE_D3D11VA";
    case AV_HWDEVICE_TYPE_DRM: return "AV_HWDEVICE_TYPE_DRM";
    case AV_HWDEVICE_TYPE_OPENCL: return "AV_HWDEVICE_TYPE_OPENCL";
    case AV_HWDEVICE_TYPE_MEDIACODEC: return "AV_HWDEVICE_TYPE_MEDIACODEC";
    case AV_HWDEVICE_TYPE_VULKAN: return "AV_HWDEVICE_TYPE_VULKAN";
    // Covers AV_HWDEVICE_TYPE_NONE and any type not listed above.
    default: return "AV_HWDEVICE_TYPE_NONE";
  }
}

}  // namespace velto::media
