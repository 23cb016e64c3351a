// The shell's updater and process commands, and the silent update that runs once per start.

import { invoke } from '../bridge';
import { flushPushes } from '../engine/pushQueue';

/** An update the server offers, as `plugin:updater|check` answers it. */
export interface Update {
  rid: number;
  version: string;
  currentVersion: string;
  date: string | null;
  body: string;
}

/** The newer version the update server offers, or null when there is none. */
export function checkForUpdate(): Promise<Update | null> {
  // Like the engine's commands, the check goes after the state pushes queued before it: at start
  // the engine receives the mounted project first.
  flushPushes();
  return invoke<Update | null>('plugin:updater|check');
}

/** Downloads `update`, verifies its signature and installs it; the running program is unchanged until a restart. */
export function downloadAndInstall(update: Update): Promise<void> {
  return invoke<void>('plugin:updater|download_and_install', { rid: update.rid });
}

export function restartProgram(): Promise<void> {
  return invoke<void>('plugin:process|restart');
}

/**
 * Without asking: checks for an update and, when there is one, downloads and installs it and
 * restarts. Any failure is only written to the console; the program runs on unchanged.
 */
export async function runSilentUpdate(): Promise<void> {
  try {
    const update = await checkForUpdate();
    if (!update) return;
    await downloadAndInstall(update);
    await restartProgram();
  } catch (e) {
    console.error('Update check failed:', e);
  }
}
