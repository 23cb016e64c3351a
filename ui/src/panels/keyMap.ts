// The keyboard map a focusable panel installs on its root element.

/** Inputs, text areas and content-editable elements take their own keys. */
export function isTextEntry(target: EventTarget | null): boolean {
  const el = target as Partial<Pick<HTMLElement, 'tagName' | 'isContentEditable'>> | null;
  return !!el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.isContentEditable === true);
}

export type KeyHandlers = Record<string, (event: KeyboardEvent) => void>;

/**
 * Properties to spread on the panel's root: it takes the focus, and a key with a handler (the
 * event's `key`, compared exactly, whatever modifier is held) has its default prevented and its
 * handler called, unless the key went to a text entry. Other keys keep their default action.
 */
export function keyMap(handlers: KeyHandlers): { tabIndex: number; onKeyDown: (event: KeyboardEvent) => void } {
  return {
    tabIndex: 0,
    onKeyDown(event) {
      if (isTextEntry(event.target)) return;
      const handler = Object.prototype.hasOwnProperty.call(handlers, event.key) ? handlers[event.key] : undefined;
      if (!handler) return;
      event.preventDefault();
      handler(event);
    },
  };
}
