#pragma once
// The opener's handling of link clicks, run in the page itself: a script the web view injects into
// every page of the program's own origin before the page's scripts. A click opens the link in the
// system browser, and the page's navigation is cancelled, when all of these hold:
//   - the primary button, without Alt or Meta, and no handler of the page has cancelled the click;
//   - on a link element (or inside one) that has an address;
//   - the link's target is "_blank", or Ctrl or Shift is held;
//   - the address's protocol is http:, https:, mailto: or tel:.
// The browser is opened through the bridge's "plugin:opener|open_url", so the capability and the
// opener's scope apply as to any request. Every other click is left to the page; a navigation it
// starts that would leave the program's origin is refused by the view's navigation policy.
// The listener sits on the window in the bubbling phase, so it sees what the page's own handlers
// on the link and its ancestors did.

namespace velto {

inline constexpr const char* kLinkClickScript = R"JS(
(() => {
  const opened = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
    const link = event.target instanceof Element ? event.target.closest('a') : null;
    if (!(link instanceof HTMLAnchorElement) || !link.hasAttribute('href') || link.href === '') return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href);
    } catch {
      return;
    }
    if (!opened.has(url.protocol)) return;
    event.preventDefault();
    window.webkit.messageHandlers.velto.postMessage({ cmd: 'plugin:opener|open_url', args: { url: url.href } });
  });
})();
)JS";

}  // namespace velto
