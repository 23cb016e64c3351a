/*
 * Checks, without opening a window or device, that the GPU library reports a version, can create
 * an instance, and that the start page is embedded and decompresses. The page is the first
 * window's url, or index.html when none is configured, looked up as "/" + page.
 */
#include "main/program_self_check.h"

#include <webgpu/wgpu.h>

#include <string>

#include "webgpu/gpu_device.h"

namespace velto {

Result<void> program_self_check(const AppConfig& config, std::span<const EmbeddedAsset> assets) {
  if (wgpuGetVersion() == 0) return fail("self-check: the GPU library reports no version");
  if (auto instance = gpu::create_instance(); !instance) return fail("self-check: " + instance.error());

  const std::string page = config.windows.empty() ? std::string("index.html") : config.windows.front().url;
  auto loaded = load_asset(assets, "/" + page);
  if (!loaded) return fail("self-check: the page " + page + " does not decompress: " + loaded.error());
  if (!*loaded || (*loaded)->bytes.empty()) return fail("self-check: the page " + page + " is not embedded");
  return {};
}

}  // namespace velto
