// The shell's own commands ("plugin:<module>|<command>"), one typed wrapper each. The shell checks
// every one against the program's capability before it runs; the page's engine commands live in
// engine/commands.ts.

import { invoke } from '../bridge';

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  /** The folder the dialog starts in. */
  defaultPath?: string;
  filters?: DialogFilter[];
  multiple?: boolean;
  directory?: boolean;
}

/**
 * The open dialog. Settles with null when cancelled, one path, or (with `multiple`) a list of
 * paths. An undefined option is left out of the request.
 */
export const openDialog = (options: OpenDialogOptions) =>
  invoke<string | string[] | null>('plugin:dialog|open', { options });

/** The paths a dialog answer holds: none for a cancel, a single path as a list of one. */
export function chosenPaths(answer: string | string[] | null | undefined): string[] {
  if (answer === null || answer === undefined) return [];
  const list = Array.isArray(answer) ? answer : [answer];
  return list.filter((p): p is string => typeof p === 'string' && p !== '');
}

/** A message box; settles once the user has closed it. */
export const messageDialog = (message: string, title?: string) =>
  invoke<boolean>('plugin:dialog|message', { message, title });

/** The folder part of a path ("/m/a.mp4" → "/m"); rejects for a path without a parent. */
export const dirname = (path: string) => invoke<string>('plugin:path|dirname', { path });

/** The last part of a path ("/m/a.mp4" → "a.mp4"). */
export const basename = (path: string) => invoke<string>('plugin:path|basename', { path });

/** Opens a URL in the system's browser (the shell allows only mailto:, tel:, http: and https:). */
export const openUrl = (url: string) => invoke<null>('plugin:opener|open_url', { url });

/** The URLs the program was started with, or null. */
export const currentDeepLinks = () => invoke<string[] | null>('plugin:deep-link|get_current');

/** The program's version text. */
export const appVersion = () => invoke<string>('plugin:app|version');

/** Restarts the program with the same arguments. */
export const restartApp = () => invoke<null>('plugin:process|restart');
