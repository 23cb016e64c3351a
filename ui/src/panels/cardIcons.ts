// The small icons every card of a large grid carries, made once and then copied: making an icon
// component per card costs more than the rest of the card.

import { Clock, Trash2 } from 'lucide-solid';
import type { Component } from 'solid-js';

type IconComponent = Component<{ size?: number }>;

function copies(icon: IconComponent, size: number): () => Node {
  let original: Node | undefined;
  return () => {
    original ??= icon({ size }) as unknown as Node;
    return original.cloneNode(true);
  };
}

/** A copy of the trash icon of a card's remove button. */
export const trashIcon = copies(Trash2, 12);
/** A copy of the clock icon of a card's duration badge. */
export const clockIcon = copies(Clock, 9);
