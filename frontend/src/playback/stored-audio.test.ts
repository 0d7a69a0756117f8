import { beforeEach, describe, expect, it } from 'vitest';
import { KEYS } from '../prefs';
import { installFakeShell, removeFakeShell } from '../test/fake-shell';
import { applyStoredAudio } from './stored-audio';

beforeEach(() => localStorage.clear());

describe('applyStoredAudio', () => {
  it('sends the stored volume, then the stored mute state, and ignores failures', async () => {
    const shell = installFakeShell();
    localStorage.setItem(KEYS.volume, '150');
    localStorage.setItem(KEYS.muted, '1');
    applyStoredAudio();
    expect(shell.posted.map((m) => [m.cmd, m.args])).toEqual([
      ['player_set_volume', { volume: 130 }],
      ['player_set_mute', { muted: true }],
    ]);
    for (const m of shell.posted) shell.reply(m.id, false, 'no player');
    removeFakeShell();
    applyStoredAudio();
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
});
