/*
 * Picks a deep link out of a launch's arguments and holds links for the page until it has asked
 * for them; after that, each accepted link is emitted instead.
 */
#include "platform/deep_link.h"

#include <utility>

#include "platform/url_text.h"

namespace velto {

std::optional<std::string> deep_link_from_args(const std::vector<std::string>& args,
                                               const std::vector<std::string>& schemes) {
  if (args.size() != 2) return std::nullopt;
  auto url = parse_absolute_url(args[1]);
  if (!url) return std::nullopt;
  for (const auto& scheme : schemes) {
    if (url->scheme == scheme) return url->serialized;
  }
  return std::nullopt;
}

void DeepLinkState::accept(std::string url, const Emit& emit) {
  std::lock_guard lock(mutex_);
  // page_asked_ turns true on the first take_current. Before that, only the latest link is kept.
  if (!page_asked_) {
    waiting_ = std::vector<std::string>{std::move(url)};
    return;
  }
  if (emit) emit(std::vector<std::string>{std::move(url)});
}

std::optional<std::vector<std::string>> DeepLinkState::take_current() {
  std::lock_guard lock(mutex_);
  page_asked_ = true;
  return std::exchange(waiting_, std::nullopt);
}

}  // namespace velto
