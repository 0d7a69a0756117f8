import { beforeEach, describe, expect, it, vi } from 'vitest';
import { getResumePosition, getSeriesProgress, saveResumePosition, saveSeriesProgress, watchFraction } from '../prefs';
import { createAppStore } from '../store';
import { settle } from '../test/deferred';
import { fakeApi, resetFakeApi } from '../test/fake-api';
import { episode, freshUrl, movie, status, urlsTaken } from '../test/plays';
import { playingAt, watchedPlay } from '../test/watchdog-run';

vi.mock('../api', async () => ({ api: (await import('../test/fake-api')).fakeApi }));

beforeEach(() => {
  localStorage.clear();
  resetFakeApi();
});

describe('the resume prompt', () => {
  type Store = ReturnType<typeof createAppStore>;
  const playMovie = (store: Store, address: string) => store.getState().playChannel(movie(address));
  const playEp = (store: Store, address: string) => store.getState().playEpisode('Show', { ...episode('1'), url: address });
  it.each([
    ['a movie', 30, false, playMovie],
    ['a movie', 31, true, playMovie],
    ['an episode', 30, false, playEp],
    ['an episode', 31, true, playEp],
  ])('%s with a stored position of %i s prompts: %s', async (_, position, prompts, play) => {
    const store = createAppStore();
    const address = freshUrl();
    saveResumePosition(address, position, 100);
    await play(store, address);
    expect(store.getState().resumePrompt).toBe(prompts ? position : null);
    expect(store.getState().pendingPlay?.url ?? null).toBe(prompts ? address : null);
    expect(fakeApi.playUrl).toHaveBeenCalledTimes(prompts ? 0 : 1);
    if (!prompts) expect(fakeApi.playUrl).toHaveBeenCalledWith(address, 0);
  });

  it('answers the prompt: restart forgets the position, resume plays from it', async () => {
    const store = createAppStore();
    const address = freshUrl();
    saveResumePosition(address, 80, 100);
    await store.getState().playChannel(movie(address));
    store.getState().resolveResume('resume');
    await settle();
    expect(fakeApi.playUrl).toHaveBeenLastCalledWith(address, 80);
    expect(getResumePosition(address)).toBe(80);
    expect(store.getState().pendingPlay).toBeNull();

    await store.getState().playChannel(movie(address));
    store.getState().resolveResume('restart');
    await settle();
    expect(fakeApi.playUrl).toHaveBeenLastCalledWith(address, 0);
    expect(getResumePosition(address)).toBe(0);
  });
});

describe('the position a stop leaves', () => {
  it.each([
    ['at 96 %', 96, 100, false, 0, true],
    ['at exactly 95 %', 95, 100, false, 0, true],
    ['at exactly 95 % of 90 minutes', 5130, 5400, false, 0, true],
    ['at 50 %', 50, 100, false, 50, false],
    ['with a duration of 1 s', 0.5, 1, false, 0, false],
    ['of a live stream', 50, 100, true, 0, false],
  ])('of an item %s stores its progress accordingly', async (_case, pos, dur, isLive, stored, finished) => {
    const store = createAppStore();
    const address = freshUrl();
    const seriesId = urlsTaken();
    store.setState({
      playerStatus: status(pos, dur), currentUrl: address, currentIsLive: isLive,
      currentSeriesId: seriesId, currentEpisodeId: 'e1', videoMode: 'fullscreen', playStatus: 'playing',
    });
    await store.getState().stop();
    expect(getResumePosition(address)).toBe(stored);
    // A watched item counts as seen whole, whatever position it had.
    expect(watchFraction(address) === 1).toBe(finished);
    expect(getSeriesProgress(seriesId)?.finished ?? false).toBe(finished);
    expect(store.getState()).toMatchObject({ playStatus: 'idle', videoMode: 'off', currentUrl: null });
    expect(fakeApi.stop).toHaveBeenCalledOnce();
  });
});

describe('the position the home preview leaves', () => {
  // Unlike a stop, the preview that takes the place of a watched item only forgets its position:
  // no watched mark, and the episode stays unfinished.
  it.each([
    ['a movie at 96 %', false, 96],
    ['an episode at 96 %', true, 96],
    ['an episode at exactly 95 %', true, 95],
  ])('of %s is removed, the item neither marked watched nor finished', async (_case, isEpisode, pos) => {
    const store = createAppStore();
    const address = freshUrl();
    const seriesId = urlsTaken();
    saveResumePosition(address, 90, 100);
    if (isEpisode) saveSeriesProgress(seriesId, 'e1', false);
    const lastLive = { id: 4, playlistId: 1, url: `http://s/live/home-${seriesId}.m3u8`, name: 'Uno', logo: null, groupTitle: 'News' };
    store.setState({
      selectedPlaylistId: 1, lastLiveChannel: lastLive,
      playerStatus: status(pos, 100), currentUrl: address, currentIsLive: false,
      currentSeriesId: isEpisode ? seriesId : null, currentEpisodeId: isEpisode ? 'e1' : null,
      videoMode: 'fullscreen', playStatus: 'playing',
    });
    const nonceBefore = store.getState().watchProgressNonce;
    await store.getState().startHomePreview();
    expect(store.getState()).toMatchObject({ videoMode: 'home', currentUrl: lastLive.url, playStatus: 'playing' });
    expect(fakeApi.playUrl).toHaveBeenCalledWith(lastLive.url, 0);
    expect(getResumePosition(address)).toBe(0);
    expect(watchFraction(address)).toBe(0);
    expect(getSeriesProgress(seriesId)?.finished ?? false).toBe(false);
    if (isEpisode) expect(getSeriesProgress(seriesId)?.episodeId).toBe('e1');
    expect(store.getState().watchProgressNonce).toBe(nonceBefore);
  });
});

describe('the start of a retry', () => {
  it.each([
    [5, false, 0],
    [6, false, 6],
    [60, true, 0],
  ])('with a stored position of %i s (live: %s) starts at %i', async (position, isLive, start) => {
    const store = createAppStore();
    const address = freshUrl();
    saveResumePosition(address, position, 100);
    store.setState({ currentUrl: address, currentIsLive: isLive, playStatus: 'error', videoMode: 'fullscreen' });
    await store.getState().retry();
    expect(fakeApi.playUrl).toHaveBeenCalledWith(address, start);
    expect(store.getState()).toMatchObject({ playStatus: 'playing', playNonce: 1, videoMode: 'fullscreen' });
  });
});

describe('the positions saved as the watchdog judges a play', () => {
  it('saves no position of a live stream that reports a duration', () => {
    const { url, run } = watchedPlay('live');
    run([[0, playingAt(100, 3_600)], [6_000, playingAt(3_500, 3_600)]]);
    expect(getResumePosition(url)).toBe(0);
    expect(watchFraction(url)).toBe(0);
  });

  it('saves at the first evaluation as playing, then at most every 5,000 ms, and marks watched from 95 %', () => {
    const { url, run } = watchedPlay('movie');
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
});
