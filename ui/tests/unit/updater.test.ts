import { afterEach, describe, expect, it, vi } from 'vitest';
import { activeFake } from '../../src/bridge';
import { runSilentUpdate } from '../../src/shell/updater';

const fake = activeFake()!;
const update = { rid: 3, version: '0.2.0', currentVersion: '0.1.0', date: null, body: '' };
const updateCalls = () =>
  fake.calls.filter((c) => c.cmd.startsWith('plugin:updater|') || c.cmd.startsWith('plugin:process|'));

describe('silent update', () => {
  afterEach(() => {
    fake.calls.length = 0;
    vi.restoreAllMocks();
  });

  it('does nothing more when there is no update', async () => {
    fake.respond('plugin:updater|check', () => null);
    await runSilentUpdate();
    expect(updateCalls()).toEqual([{ cmd: 'plugin:updater|check', args: {} }]);
  });

  it('installs an offered update and then restarts', async () => {
    fake.respond('plugin:updater|check', () => update);
    fake.respond('plugin:updater|download_and_install', () => null);
    await runSilentUpdate();
    expect(updateCalls()).toEqual([
      { cmd: 'plugin:updater|check', args: {} },
      { cmd: 'plugin:updater|download_and_install', args: { rid: 3 } },
      { cmd: 'plugin:process|restart', args: {} },
    ]);
  });

  for (const [step, failing] of [
    ['the check', 'plugin:updater|check'],
    ['the download and install', 'plugin:updater|download_and_install'],
  ] as const) {
    it(`writes one console line and does not restart when ${step} fails`, async () => {
      const error = vi.spyOn(console, 'error').mockImplementation(() => {});
      fake.respond('plugin:updater|check', () => update);
      fake.respond(failing, () => {
        throw 'the update was signed with another key';
      });
      await runSilentUpdate();
      expect(error).toHaveBeenCalledWith('Update check failed:', 'the update was signed with another key');
      expect(fake.callsOf('plugin:process|restart')).toEqual([]);
    });
  }
});
