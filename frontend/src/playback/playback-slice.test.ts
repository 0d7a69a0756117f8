import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { KEYS } from '../prefs';
import { deferred, settle } from '../test/deferred';
import { fakeApi, playlist, resetFakeApi } from '../test/fake-api';
import { episode, freshUrl, live, movie, status } from '../test/plays';
import { createAppStore } from '../store';

vi.mock('../api', async () => ({ api: (await import('../test/fake-api')).fakeApi }));

beforeEach(() => {
  localStorage.clear();
  resetFakeApi();
});
afterEach(() => vi.useRealTimers());

describe('playChannel', () => {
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
