#pragma once
// The program's answer to the updater's self-check (platform/updater/self_check.h): what a start
// needs beyond the program and its libraries loading (which the program, linked to bind every
// symbol at load, already proves by getting here). The GPU library must create an instance, and
// the page of window `main` must be among the embedded assets and decompress. Opens no window,
// no device and no file.

#include <span>

#include "base/result.h"
#include "config/app_config.h"
#include "platform/asset_table.h"

namespace velto {

Result<void> program_self_check(const AppConfig& config, std::span<const EmbeddedAsset> assets);

}  // namespace velto
