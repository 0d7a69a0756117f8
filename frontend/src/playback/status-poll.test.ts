import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlayerStatus } from '../api-types';
import { createAppStore } from '../store';
import { getResumePosition, watchFraction } from '../prefs';
import { deferred, settle, type Deferred } from '../test/deferred';
import { channelRows, fakeApi, resetFakeApi } from '../test/fake-api';
import { installFakeShell, removeFakeShell, type FakeShell } from '../test/fake-shell';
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
  ['a stop and the mode back to "preview" with no new play', false, async (store) => {
    await store.getState().stop();
    store.getState().setVideoMode('preview');
  }],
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

describe('a status read that a play or stop overtook', () => {
  it('sent while a play loads and answered "active" after the player refused it, is not stored', async () => {
    const store = await playing();
    const loading = deferred<null>();
    fakeApi.playUrl.mockReturnValueOnce(loading.promise);
    const next = store.getState().playChannel({ ...second!, url: '[NO PUBLIC STREAM]' });
    const reply = deferred<PlayerStatus>();
    fakeApi.playerStatus.mockReturnValueOnce(reply.promise);
    const read = store.getState().refreshPlayerStatus();
    loading.reject('URL no admitida: solo se reproducen transmisiones de red');
    await next;
    reply.resolve(old);
    await read;
    expect(store.getState()).toMatchObject({ playStatus: 'error', videoMode: 'preview', playerStatus: null });
  });
});

describe('a "player-status" event', () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell('main', 'linux');
    shell.autoReply(() => null);
  });
  const heard = (status: PlayerStatus) => shell.event('player-status', status);
  const at = (position: number, duration: number): PlayerStatus => ({ ...old, time_pos: position, duration, seekable: true });

  // The stored maps live for the whole file: every test takes movies of its own.
  let movies = 0;
  const twoMovies = () => {
    movies += 2;
    return channelRows(2, { contentType: 'movie', start: 100 + movies });
  };

  it.each([
    ['a position', 3000],
    ['a watched mark', 5800],
  ])('of the movie before, landing while the next one loads, leaves the next one %s of its own only', async (_, position) => {
    const [a, b] = twoMovies();
    const store = createAppStore();
    await store.getState().playChannel(a!, 0);
    const end = watchPlayer(store);
    try {
      heard(at(1200, 6000));
      const loading = deferred<null>();
      fakeApi.playUrl.mockReturnValueOnce(loading.promise);
      const next = store.getState().playChannel(b!, 0);
      heard(at(position, 6000));
      expect(store.getState().playerStatus).toBeNull();
      loading.resolve(null);
      await next;
      await store.getState().stop();
    } finally {
      end();
    }
    expect(watchFraction(b!.url)).toBe(0);
    expect(getResumePosition(a!.url)).toBe(1200);
  });

  const openers: Array<[string, (store: Store, loading: Deferred<null>) => Promise<void>]> = [
    ['its play_url', async (_, loading) => {
      loading.resolve(null);
      await settle();
    }],
    ['a status read sent since', async (store) => {
      fakeApi.playerStatus.mockResolvedValueOnce(at(1, 0));
      await store.getState().refreshPlayerStatus();
    }],
  ];
  it.each(openers)('is stored again once %s is answered', async (_, open) => {
    const store = await playing();
    const end = watchPlayer(store);
    try {
      const loading = deferred<null>();
      fakeApi.playUrl.mockReturnValueOnce(loading.promise);
      void store.getState().playChannel(second!);
      heard(at(40, 0));
      expect(store.getState().playerStatus).toBeNull();
      await open(store, loading);
      heard(at(2, 0));
      expect(store.getState().playerStatus).toEqual(at(2, 0));
    } finally {
      end();
    }
  });

  it('is not stored between a refusal and the answer of its stop', async () => {
    const store = await playing();
    const end = watchPlayer(store);
    try {
      const stopped = deferred<null>();
      fakeApi.stop.mockReturnValueOnce(stopped.promise);
      fakeApi.playUrl.mockRejectedValueOnce('URL no admitida: solo se reproducen transmisiones de red');
      void store.getState().playChannel({ ...second!, url: 'x:' });
      await settle();
      expect(fakeApi.stop).toHaveBeenCalledOnce();
      heard(at(40, 0));
      expect(store.getState().playerStatus).toBeNull();
      stopped.resolve(null);
      await settle();
      heard({ ...at(0, 0), active: false });
      expect(store.getState().playerStatus).toEqual({ ...at(0, 0), active: false });
    } finally {
      end();
    }
  });
});
