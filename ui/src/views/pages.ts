import { Database, Layers, Music4, Package, Palette, PenLine } from 'lucide-solid';
import type { Component } from 'solid-js';
import type { PageId } from '../store/editorState';

export interface PageDef {
  id: PageId;
  label: string;
  icon: Component<{ size?: number; class?: string }>;
}

export const PAGES: readonly PageDef[] = [
  { id: 'media', label: 'Media', icon: Database },
  { id: 'edit', label: 'Edit', icon: PenLine },
  { id: 'vezovi', label: 'Vezovi', icon: Layers },
  { id: 'color', label: 'Color', icon: Palette },
  { id: 'mixing', label: 'Mixing', icon: Music4 },
  { id: 'deliver', label: 'Deliver', icon: Package },
];

/** Pages that open a new group of the navigation. */
export const GROUP_STARTS: ReadonlySet<PageId> = new Set<PageId>(['edit', 'color']);
