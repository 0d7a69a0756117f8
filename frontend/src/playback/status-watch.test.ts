import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlayerStatus } from '../api-types';
import { createAppStore } from '../store';
import { getResumePosition, watchFraction } from '../prefs';
import { deferred, settle } from '../test/deferred';
import { channelRows, fakeApi, resetFakeApi } from '../test/fake-api';
import { installFakeShell, removeFakeShell } from '../test/fake-shell';
import { at, between, old, playing, statusEvents } from '../test/status-steps';
import { watchPlayer } from './status-watch';

vi.mock('../api', async () => ({ api: (await import('../test/fake-api')).fakeApi }));

beforeEach(() => {
  localStorage.clear();
  resetFakeApi();
  installFakeShell('main', 'linux').autoReply(() => null);
});
afterEach(removeFakeShell);

describe('a status read answered later', () => {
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

describe('a "player-status" event', () => {
  let heard: (status: PlayerStatus) => void;
  beforeEach(() => {
    heard = statusEvents();
  });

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
});
