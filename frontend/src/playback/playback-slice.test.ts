import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChannelRow, EpisodeEntry, PlayerStatus } from '../api-types';
import { applyStreamFormat } from './stream-format';
import { getResumePosition, getSeriesProgress, KEYS, saveResumePosition, watchFraction } from '../prefs';
import { deferred, settle } from '../test/deferred';
import { channelRows, fakeApi, playlist, resetFakeApi } from '../test/fake-api';
import { createAppStore } from '../store';
import { NOT_PLAYABLE_TEXT } from './watchdog';
import type { VideoMode } from './playback-slice';

vi.mock('../api', async () => ({ api: (await import('../test/fake-api')).fakeApi }));

const live = (overrides: Partial<ChannelRow> = {}): ChannelRow => ({ ...channelRows(1)[0]!, ...overrides });
const movie = (url: string): ChannelRow => ({ ...channelRows(1, { contentType: 'movie' })[0]!, url });
const episode = (id: string): EpisodeEntry => ({
  id, title: `E${id}`, episode_num: Number(id), url: `http://s/series/${id}.mp4`, image: null, plot: '', duration: '',
});
const status = (time_pos: number, duration: number): PlayerStatus => ({
  active: true, paused: false, buffering: false, time_pos, duration, seekable: true, volume: 100, muted: false,
  audio_tracks: [], sub_tracks: [],
});

// The stored maps live for the whole file, so every test takes addresses of its own.
let url = 0;
const freshUrl = () => `http://s/movie/${++url}.mkv`;

beforeEach(() => {
  localStorage.clear();
  resetFakeApi();
});
afterEach(() => vi.useRealTimers());

describe('play nonce', () => {
  it('lets no reply of an older play change a newer one', async () => {
    const store = createAppStore();
    const first = deferred<null>();
    const second = deferred<null>();
    fakeApi.playUrl.mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const a = store.getState().playChannel(live({ id: 1, url: 'http://s/a.m3u8' }));
    const b = store.getState().playChannel(live({ id: 2, url: 'http://s/b.m3u8' }));
    expect(store.getState().playNonce).toBe(2);
    first.reject('error al cargar la URL: x');
    await a;
    expect(store.getState()).toMatchObject({ playStatus: 'loading', currentChannelId: 2 });
    expect(fakeApi.setVolume).not.toHaveBeenCalled();
    second.resolve(null);
    await b;
    expect(store.getState().playStatus).toBe('playing');
    expect(fakeApi.setVolume).toHaveBeenCalledOnce();
  });

  it('leaves a stop in place when the stopped play answers afterwards', async () => {
    const store = createAppStore();
    const reply = deferred<null>();
    fakeApi.playUrl.mockReturnValueOnce(reply.promise);
    const playing = store.getState().playChannel(live());
    await store.getState().stop();
    reply.resolve(null);
    await playing;
    expect(store.getState()).toMatchObject({ playStatus: 'idle', currentUrl: null, videoMode: 'off', playNonce: 1 });
  });

  it('marks a failed start as an error and keeps what it was playing', async () => {
    const store = createAppStore();
    fakeApi.playUrl.mockRejectedValueOnce('no se pudo inicializar mpv: x');
    await store.getState().playChannel(live({ url: 'http://s/x.m3u8' }));
    expect(store.getState()).toMatchObject({ playStatus: 'error', currentUrl: 'http://s/x.m3u8', videoMode: 'preview' });
  });
});

describe('a play the player refuses', () => {
  type Store = ReturnType<typeof createAppStore>;
  const refused = 'URL no admitida: solo se reproducen transmisiones de red';
  const cases: Array<[string, VideoMode, VideoMode, (store: Store) => Promise<void>]> = [
    ['a live channel', 'preview', 'preview', (store) => store.getState().playChannel(live({ id: 9, url: '[NO PUBLIC STREAM]' }))],
    ['a movie', 'preview', 'fullscreen', (store) => store.getState().playChannel(movie('file:///etc/passwd'), 0)],
    ['an episode', 'fullscreen', 'fullscreen', (store) => store.getState().playEpisode('Show', { ...episode('1'), url: 'x:' }, 0)],
    ['a retry', 'fullscreen', 'fullscreen', (store) => store.getState().retry()],
    ['a live channel in picture-in-picture', 'pip', 'preview', (store) => store.getState().playChannel(live({ id: 9, url: 'rtsp:' }))],
  ];
  it.each(cases)('(%s, from "%s") stops what played and shows the failure in "%s"', async (_, from, mode, play) => {
    const store = createAppStore();
    await store.getState().playChannel(live({ url: 'http://s/playing.m3u8' }));
    store.setState({ videoMode: from, pipReturnMode: 'preview', playerStatus: status(12, 0) });
    fakeApi.playUrl.mockRejectedValueOnce(refused);
    await play(store);
    expect(fakeApi.stop).toHaveBeenCalledOnce();
    expect(store.getState()).toMatchObject({ playStatus: 'error', videoError: NOT_PLAYABLE_TEXT, videoMode: mode });
    expect(store.getState().currentUrl).not.toBeNull();
    if (from === 'pip') expect(fakeApi.setPip).toHaveBeenLastCalledWith(false);
    // A retry plays the same address again.
    fakeApi.playUrl.mockClear();
    await store.getState().retry();
    expect(fakeApi.playUrl).toHaveBeenCalledWith(store.getState().currentUrl, 0);
    expect(store.getState()).toMatchObject({ playStatus: 'playing', videoError: null });
  });

  it('stops nothing when a newer play began before the refusal came', async () => {
    const store = createAppStore();
    const reply = deferred<null>();
    fakeApi.playUrl.mockReturnValueOnce(reply.promise);
    const first = store.getState().playChannel(live({ id: 1, url: 'x:' }));
    await store.getState().playChannel(live({ id: 2, url: 'http://s/b.m3u8' }));
    reply.reject(refused);
    await first;
    expect(fakeApi.stop).not.toHaveBeenCalled();
    expect(store.getState()).toMatchObject({ playStatus: 'playing', videoError: null, currentChannelId: 2 });
  });
});

describe('playChannel', () => {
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

  it('rewrites the ending of a live Xtream URL only, and remembers the listed one', async () => {
    const store = createAppStore();
    localStorage.setItem(KEYS.streamFormat, 'ts');
    store.setState({ playlists: [playlist(1, 'xtream'), playlist(2)], streamFormat: 'ts' });
    await store.getState().playChannel(live({ url: 'http://x/live/u/p/5.M3U8?token=a.m3u8' }));
    expect(fakeApi.playUrl).toHaveBeenLastCalledWith('http://x/live/u/p/5.ts?token=a.m3u8', 0);
    expect(store.getState().lastLiveChannel?.url).toBe('http://x/live/u/p/5.M3U8?token=a.m3u8');
    expect(JSON.parse(localStorage.getItem(KEYS.lastLive)!)).toMatchObject({ url: 'http://x/live/u/p/5.M3U8?token=a.m3u8' });
    await store.getState().playChannel(live({ playlist_id: 2, url: 'http://m/1.m3u8' }));
    expect(fakeApi.playUrl).toHaveBeenLastCalledWith('http://m/1.m3u8', 0);
  });

  it('reads the history again only after the movie went into it', async () => {
    const store = createAppStore();
    store.setState({ listMode: 'history', contentType: 'movie' });
    const written = deferred<null>();
    fakeApi.addHistory.mockReturnValueOnce(written.promise);
    await store.getState().playChannel(movie(freshUrl()), 0);
    expect(store.getState().videoMode).toBe('fullscreen');
    expect(fakeApi.listHistoryChannels).not.toHaveBeenCalled();
    written.resolve(null);
    await settle();
    expect(fakeApi.listHistoryChannels).toHaveBeenCalledWith('movie', null);
  });

  it('closes the picture-in-picture window for a movie and keeps it for a live channel', async () => {
    const store = createAppStore();
    store.setState({ videoMode: 'pip' });
    await store.getState().playChannel(live());
    expect(store.getState().videoMode).toBe('pip');
    expect(fakeApi.setPip).not.toHaveBeenCalled();
    await store.getState().playChannel(movie(freshUrl()), 0);
    expect(fakeApi.setPip).toHaveBeenCalledWith(false);
    expect(store.getState().videoMode).toBe('fullscreen');
  });
});

describe('applyStreamFormat', () => {
  it.each([
    ['http://h/live/1.m3u8', 'ts', 'http://h/live/1.ts'],
    ['http://h/live/1.TS?x=1', 'm3u8', 'http://h/live/1.m3u8?x=1'],
    ['http://h/live/1.mp4', 'ts', 'http://h/live/1.mp4'],
    ['http://h/live/1', 'ts', 'http://h/live/1'],
    ['http://h/live/1.ts', 'mkv', 'http://h/live/1.mkv'],
  ])('%s with %s gives %s', (input, format, expected) => {
    expect(applyStreamFormat(input, format)).toBe(expected);
  });
});

describe('stop', () => {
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
    const seriesId = url;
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

describe('retry', () => {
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

describe('pause, episodes, home preview', () => {
  it('sends no pause without an active player', () => {
    const store = createAppStore();
    store.getState().togglePause();
    store.setState({ playerStatus: { ...status(1, 2), active: false } });
    store.getState().togglePause();
    expect(fakeApi.setPause).not.toHaveBeenCalled();
    store.setState({ playerStatus: status(1, 2) });
    store.getState().togglePause();
    expect(fakeApi.setPause).toHaveBeenCalledWith(true);
    expect(store.getState().playerStatus?.paused).toBe(true);
  });

  it('plays the next episode across seasons and stops at the last', async () => {
    const store = createAppStore();
    store.setState({
      seasons: [{ season: 1, episodes: [episode('1')] }, { season: 2, episodes: [episode('2')] }],
      currentEpisodeId: '1', currentSeriesName: 'Show',
    });
    expect(store.getState().playNextEpisode()).toBe(true);
    await settle();
    expect(fakeApi.playUrl).toHaveBeenCalledWith('http://s/series/2.mp4', 0);
    expect(store.getState()).toMatchObject({ currentEpisodeId: '2', current: { name: 'E2', subtitle: 'Show' } });
    expect(store.getState().playNextEpisode()).toBe(false);
  });

  it('only mutes and dims the channel already playing when the home preview starts', async () => {
    const store = createAppStore();
    store.setState({ selectedPlaylistId: 1 });
    const row = live({ url: 'http://s/keep.m3u8' });
    await store.getState().playChannel(row);
    fakeApi.playUrl.mockClear();
    await store.getState().startHomePreview();
    expect(store.getState().videoMode).toBe('home');
    expect(fakeApi.playUrl).not.toHaveBeenCalled();
    expect(fakeApi.setMute).toHaveBeenLastCalledWith(true);
    expect(fakeApi.setVideoOpacity).toHaveBeenLastCalledWith(0.4);
  });

  it('plays no last live channel of a playlist other than the selected one', async () => {
    localStorage.setItem(KEYS.lastLive, JSON.stringify({ id: 4, playlistId: 1, url: 'http://s/one.m3u8', name: 'Uno', groupTitle: 'News' }));
    localStorage.setItem(KEYS.selectedPlaylistId, '2');
    const store = createAppStore();
    await store.getState().startHomePreview();
    expect(store.getState().videoMode).toBe('off');
    await store.getState().goToLastLive();
    expect(store.getState().selectedChannel).toBeNull();
    await settle();
    expect(fakeApi.playUrl).not.toHaveBeenCalled();
  });
});
