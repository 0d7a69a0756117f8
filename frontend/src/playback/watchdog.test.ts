import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { EpisodeEntry, PlayerStatus } from '../api-types';
import { getResumePosition, watchFraction } from '../prefs';
import { createAppStore, type AppState } from '../store';
import { fakeApi, resetFakeApi } from '../test/fake-api';
import { INTERRUPTED_TEXT, LOST_CONNECTION_TEXT, NOT_PLAYABLE_TEXT, TOO_SLOW_TEXT } from './playback-text';
import { PlaybackWatchdog } from './watchdog';

vi.mock('../api', async () => ({ api: (await import('../test/fake-api')).fakeApi }));

const status = (s: Partial<PlayerStatus>): PlayerStatus => ({
  active: true, paused: false, buffering: false, time_pos: 0, duration: 0, seekable: false, volume: 100, muted: false,
  audio_tracks: [], sub_tracks: [], ...s,
});
const playingAt = (time_pos: number, duration = 0) => status({ time_pos, duration });
const idle = status({ active: false, time_pos: 0 });
const buffering = status({ buffering: true });
const episode = (id: string): EpisodeEntry => ({
  id, title: `E${id}`, episode_num: Number(id), url: `http://s/ep/${id}.mp4`, image: null, plot: '', duration: '',
});

let urls = 0;
beforeEach(() => {
  localStorage.clear();
  resetFakeApi();
});

// A store in the middle of a play of this kind, and a watchdog on a clock the test moves.
function setup(kind: 'live' | 'movie' | 'episode', extra: Partial<AppState> = {}) {
  const store = createAppStore();
  const url = `http://s/${kind}/${++urls}`;
  store.setState({
    playStatus: 'playing', videoMode: kind === 'live' ? 'preview' : 'fullscreen', playNonce: 1,
    currentUrl: url, currentIsLive: kind === 'live', ...extra,
  });
  let time = 1_000_000;
  const dog = new PlaybackWatchdog(store, () => time);
  // Each step: the milliseconds since the start, and the status seen then.
  const run = (script: Array<[number, PlayerStatus | null]>) => {
    for (const [at, s] of script) {
      time = 1_000_000 + at;
      dog.evaluate(s);
    }
  };
  return { store, url, run };
}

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
      script: [[0, playingAt(10, 600)], [1_000, buffering], [60_000, status({ paused: true })], [90_000, buffering]],
      text: null },
  ];
  it.each(cases)('$name', ({ kind, script, text }) => {
    const { store, run } = setup(kind);
    run(script);
    expect(store.getState().videoError).toBe(text);
  });

  it('judges nothing in the home preview, while idle, or once an error stands', () => {
    for (const extra of [{ videoMode: 'home' as const }, { playStatus: 'idle' as const }, { videoError: 'x' }]) {
      const { store, run } = setup('live', extra);
      run([[0, idle], [30_000, idle]]);
      expect(store.getState().videoError).toBe(extra.videoError ?? null);
    }
  });
});

describe('PlaybackWatchdog live reconnects', () => {
  it('reconnects at once, then at most every 3,000 ms, and gives up after six', () => {
    const { store, url, run } = setup('live');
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
    const { store, run } = setup('live');
    let t = 0;
    const script: Array<[number, PlayerStatus]> = [[t, playingAt(5)]];
    for (let i = 0; i < 5; i++) script.push([(t += 3_100), idle]);
    script.push([(t += 100), playingAt(9)]);
    for (let i = 0; i < 6; i++) script.push([(t += 3_100), idle]);
    run(script);
    expect(fakeApi.playUrl).toHaveBeenCalledTimes(11);
    expect(store.getState().videoError).toBeNull();
  });

  it('saves no position of a live stream that reports a duration', () => {
    const { url, run } = setup('live');
    run([[0, playingAt(100, 3_600)], [6_000, playingAt(3_500, 3_600)]]);
    expect(getResumePosition(url)).toBe(0);
    expect(watchFraction(url)).toBe(0);
  });
});

describe('PlaybackWatchdog progress and ends', () => {
  it('saves at the first evaluation as playing, then at most every 5,000 ms, and marks watched from 95 %', () => {
    const { url, run } = setup('movie');
    run([[0, playingAt(100, 1_000)]]);
    expect(getResumePosition(url)).toBe(100);
    run([[5_000, playingAt(105, 1_000)]]);
    expect(getResumePosition(url)).toBe(100);
    run([[5_001, playingAt(200, 1_000)]]);
    expect(getResumePosition(url)).toBe(200);
    run([[10_002, playingAt(960, 1_000)]]);
    expect(getResumePosition(url)).toBe(0);
    expect(watchFraction(url)).toBe(1);
  });

  it('finishes a movie that goes idle within 30 s of its end and stops', () => {
    const { store, url, run } = setup('movie');
    run([[0, playingAt(500, 1_000)], [1_000, playingAt(980, 1_000)], [2_000, idle]]);
    expect(watchFraction(url)).toBe(1);
    expect(getResumePosition(url)).toBe(0);
    expect(fakeApi.stop).toHaveBeenCalledOnce();
    expect(store.getState()).toMatchObject({ videoMode: 'off', videoError: null });
  });

  it('goes on with the next episode at the end of one', () => {
    const eps = [episode('1'), episode('2')];
    const { store, run } = setup('episode', {
      currentEpisodeId: '1', currentSeriesId: 7, currentSeriesName: 'Show',
      seasons: [{ season: 1, episodes: eps }],
    });
    run([[0, playingAt(500, 1_000)], [1_000, playingAt(990, 1_000)], [2_000, idle]]);
    expect(fakeApi.stop).not.toHaveBeenCalled();
    expect(store.getState()).toMatchObject({ currentEpisodeId: '2', videoMode: 'fullscreen', playNonce: 2 });
  });

  it('gives a new play its own clocks', () => {
    const { store, run } = setup('live');
    run([[0, idle], [2_000, idle]]);
    store.setState({ playNonce: 2 });
    run([[4_000, idle]]);
    expect(store.getState().videoError).toBeNull();
    run([[6_600, idle]]);
    expect(store.getState().videoError).toBe(NOT_PLAYABLE_TEXT);
  });
});
