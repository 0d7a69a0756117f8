import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlayerStatus } from '../api-types';
import { createAppStore } from '../store';
import { deferred, settle } from '../test/deferred';
import { channelRows, fakeApi, resetFakeApi } from '../test/fake-api';
import { installFakeShell, removeFakeShell } from '../test/fake-shell';
import { watchPlayer } from './status-watch';

vi.mock('../api', async () => ({ api: (await import('../test/fake-api')).fakeApi }));

type Store = ReturnType<typeof createAppStore>;
const [first, second] = channelRows(2);
// What the player said about the play the read was sent for.
const old: PlayerStatus = {
  active: true, paused: false, buffering: false, time_pos: 5, duration: 0, seekable: false, volume: 100, muted: false,
  audio_tracks: [], sub_tracks: [],
};

beforeEach(() => {
  localStorage.clear();
  resetFakeApi();
  installFakeShell('main', 'linux').autoReply(() => null);
});
afterEach(removeFakeShell);

// A store playing the first channel in the preview.
async function playing(): Promise<Store> {
  const store = createAppStore();
  await store.getState().playChannel(first!);
  return store;
}

const between: Array<[string, boolean, (store: Store) => Promise<void>]> = [
  ['nothing', true, async () => undefined],
  ['a stop', false, (store) => store.getState().stop()],
  ['a stop and the next play', false, async (store) => {
    await store.getState().stop();
    await store.getState().playChannel(second!);
  }],
  ['another play', false, (store) => store.getState().playChannel(second!)],
];

describe('a status read answered later', () => {
  it.each(between)('by a poll, with %s between its sending and its answer, is stored: %s', async (_, stored, meanwhile) => {
    const store = await playing();
    const reply = deferred<PlayerStatus>();
    fakeApi.playerStatus.mockReturnValueOnce(reply.promise);
    const read = store.getState().refreshPlayerStatus();
    await meanwhile(store);
    reply.resolve(old);
    await read;
    expect(store.getState().playerStatus).toEqual(stored ? old : null);
  });

  it.each(between)('by the watch when it starts, with %s between, is stored: %s', async (_, stored, meanwhile) => {
    const store = await playing();
    const reply = deferred<PlayerStatus>();
    fakeApi.playerStatus.mockReturnValueOnce(reply.promise);
    const end = watchPlayer(store);
    try {
      await meanwhile(store);
      reply.resolve(old);
      await settle();
      expect(store.getState().playerStatus).toEqual(stored ? old : null);
    } finally {
      end();
    }
  });
});
