import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { EpisodeEntry, PlayerStatus } from '../api-types';
import { getResumePosition, watchFraction } from '../prefs';
import { fakeApi, resetFakeApi } from '../test/fake-api';
import { playingAt, statusWith, watchedPlay } from '../test/watchdog-run';
import { INTERRUPTED_TEXT, LOST_CONNECTION_TEXT, NOT_PLAYABLE_TEXT, TOO_SLOW_TEXT } from './playback-text';

vi.mock('../api', async () => ({ api: (await import('../test/fake-api')).fakeApi }));

const idle = statusWith({ active: false, time_pos: 0 });
const buffering = statusWith({ buffering: true });

const episode = (id: string): EpisodeEntry => ({
  id, title: `E${id}`, episode_num: Number(id), url: `http://s/ep/${id}.mp4`, image: null, plot: '', duration: '',
});

beforeEach(() => {
  localStorage.clear();
  resetFakeApi();
});

describe('PlaybackWatchdog failure texts', () => {
  const cases: Array<{ name: string; kind: 'live' | 'movie'; script: Array<[number, PlayerStatus | null]>; text: string | null }> = [
    { name: 'an inactive player after 2,500 ms is not playable', kind: 'live',
      script: [[0, idle], [2_500, idle], [2_501, idle]], text: NOT_PLAYABLE_TEXT },
    { name: 'an inactive player at 2,500 ms exactly is still waited for', kind: 'live',
      script: [[0, idle], [2_500, idle]], text: null },
    { name: 'a player buffering for 20,000 ms is too slow', kind: 'movie',
      script: [[0, buffering], [19_999, buffering], [20_001, buffering]], text: TOO_SLOW_TEXT },
    { name: 'no status for 20,000 ms is too slow', kind: 'live', script: [[0, null], [20_001, null]], text: TOO_SLOW_TEXT },
    { name: 'a movie going idle 60 s before its end is interrupted', kind: 'movie',
      script: [[0, playingAt(10, 600)], [1_000, playingAt(540, 600)], [2_000, idle]], text: INTERRUPTED_TEXT },
    { name: 'a stall after the start raises nothing', kind: 'movie',
      script: [[0, playingAt(10, 600)], [1_000, buffering], [60_000, statusWith({ paused: true })], [90_000, buffering]],
      text: null },
  ];
  it.each(cases)('$name', ({ kind, script, text }) => {
    const { store, run } = watchedPlay(kind);
    run(script);
    expect(store.getState().videoError).toBe(text);
  });

  it('judges nothing in the home preview, while idle, or once an error stands', () => {
    for (const extra of [{ videoMode: 'home' as const }, { playStatus: 'idle' as const }, { videoError: 'x' }]) {
      const { store, run } = watchedPlay('live', extra);
      run([[0, idle], [30_000, idle]]);
      expect(store.getState().videoError).toBe(extra.videoError ?? null);
    }
  });
});

describe('PlaybackWatchdog live reconnects', () => {
  it('reconnects at once, then at most every 3,000 ms, and gives up after six', () => {
    const { store, url, run } = watchedPlay('live');
    run([[0, playingAt(5)], [1_000, idle], [2_000, idle], [4_000, idle], [4_001, idle]]);
    expect(fakeApi.playUrl.mock.calls).toEqual([[url, null], [url, null]]);
    run([[7_100, idle], [10_200, idle], [13_300, idle], [16_400, idle]]);
    expect(fakeApi.playUrl).toHaveBeenCalledTimes(6);
    expect(store.getState().videoError).toBeNull();
    run([[19_500, idle]]);
    expect(fakeApi.playUrl).toHaveBeenCalledTimes(6);
    expect(store.getState().videoError).toBe(LOST_CONNECTION_TEXT);
  });

  it('starts the count afresh when the stream plays again in between', () => {
    const { store, run } = watchedPlay('live');
    let t = 0;
    const script: Array<[number, PlayerStatus]> = [[t, playingAt(5)]];
    for (let i = 0; i < 5; i++) script.push([(t += 3_100), idle]);
    script.push([(t += 100), playingAt(9)]);
    for (let i = 0; i < 6; i++) script.push([(t += 3_100), idle]);
    run(script);
    expect(fakeApi.playUrl).toHaveBeenCalledTimes(11);
    expect(store.getState().videoError).toBeNull();
  });
});

describe('PlaybackWatchdog progress and ends', () => {

  it('finishes a movie that goes idle within 30 s of its end and stops', () => {
    const { store, url, run } = watchedPlay('movie');
    run([[0, playingAt(500, 1_000)], [1_000, playingAt(980, 1_000)], [2_000, idle]]);
    expect(watchFraction(url)).toBe(1);
    expect(getResumePosition(url)).toBe(0);
    expect(fakeApi.stop).toHaveBeenCalledOnce();
    expect(store.getState()).toMatchObject({ videoMode: 'off', videoError: null });
  });

  it('goes on with the next episode at the end of one', () => {
    const eps = [episode('1'), episode('2')];
    const { store, run } = watchedPlay('episode', {
      currentEpisodeId: '1', currentSeriesId: 7, currentSeriesName: 'Show',
      seasons: [{ season: 1, episodes: eps }],
    });
    run([[0, playingAt(500, 1_000)], [1_000, playingAt(990, 1_000)], [2_000, idle]]);
    expect(fakeApi.stop).not.toHaveBeenCalled();
    expect(store.getState()).toMatchObject({ currentEpisodeId: '2', videoMode: 'fullscreen', playNonce: 2 });
  });

  it('gives a new play its own clocks', () => {
    const { store, run } = watchedPlay('live');
    run([[0, idle], [2_000, idle]]);
    store.setState({ playNonce: 2 });
    run([[4_000, idle]]);
    expect(store.getState().videoError).toBeNull();
    run([[6_600, idle]]);
    expect(store.getState().videoError).toBe(NOT_PLAYABLE_TEXT);
  });
});
