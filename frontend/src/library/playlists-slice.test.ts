import { describe, expect, it, vi } from 'vitest';
import { forgetWatchProgress, getResumePosition, KEYS, markWatched, saveResumePosition, watchFraction, watchProgressAddresses } from '../prefs';
import { deferred, settle } from '../test/deferred';
import { channelRows, fakeApi, playlist } from '../test/fake-api';
import { createAppStore } from '../store';
import { freshEachTest } from '../test/each-test';
import { hiddenFor } from '../test/stored-prefs';
import { PAGE_SIZE } from './browse-slice';
import { ADDRESS_SCAN_PAGE } from './playlist-addresses';
import { HOUR_MS } from './playlists-slice';

vi.mock('../api', async () => ({ api: (await import('../test/fake-api')).fakeApi }));

freshEachTest();

describe('init', () => {
  it('replaces a stored playlist that is gone by the first one, then loads in order', async () => {
    localStorage.setItem(KEYS.selectedPlaylistId, '9');
    hiddenFor(4, ['Adult']);
    fakeApi.listPlaylists.mockResolvedValue([playlist(4), playlist(5)]);
    const order: string[] = [];
    for (const name of ['favoriteKeys', 'getCounts', 'listCategories', 'listChannels'] as const) {
      const answer = fakeApi[name].getMockImplementation()!;
      fakeApi[name].mockImplementation(((...args: never[]) => {
        order.push(name);
        return (answer as (...a: never[]) => unknown)(...args);
      }) as never);
    }
    const store = createAppStore();
    expect(store.getState().selectedPlaylistId).toBe(9);
    await store.getState().init();
    expect(store.getState().selectedPlaylistId).toBe(4);
    expect(localStorage.getItem(KEYS.selectedPlaylistId)).toBe('4');
    expect(store.getState().hiddenCategories.live).toEqual(['Adult']);
    expect(order).toEqual(['favoriteKeys', 'getCounts', 'listCategories', 'listChannels']);
    expect(fakeApi.listChannels).toHaveBeenCalledWith({
      contentType: 'live', playlistId: 4, group: null, search: null, limit: PAGE_SIZE, offset: 0,
    });
  });

  it('selects nothing and forgets the stored key when there is no playlist', async () => {
    localStorage.setItem(KEYS.selectedPlaylistId, '3');
    const store = createAppStore();
    await store.getState().init();
    expect(store.getState().selectedPlaylistId).toBeNull();
    expect(localStorage.getItem(KEYS.selectedPlaylistId)).toBeNull();
    expect(fakeApi.getCounts).toHaveBeenCalledWith(null);
  });

  it('stops at the first failing step', async () => {
    fakeApi.listPlaylists.mockResolvedValue([playlist(1)]);
    fakeApi.getCounts.mockRejectedValue('database is locked');
    const store = createAppStore();
    await expect(store.getState().init()).rejects.toBe('database is locked');
    expect(fakeApi.listCategories).not.toHaveBeenCalled();
    expect(fakeApi.listChannels).not.toHaveBeenCalled();
  });
});

describe('automatic refresh', () => {
  const NOW = 1_700_000_000_000;
  it.each([
    ['5 h 59 min ago', 6, NOW - 6 * HOUR_MS + 60_000, false],
    ['exactly 6 h ago', 6, NOW - 6 * HOUR_MS, true],
    ['never refreshed', 6, undefined, true],
    ['switched off', 0, undefined, false],
  ])('with the last refresh %s (every %i h) refreshes: %s', async (_case, hours, last, expected) => {
    vi.useFakeTimers({ now: NOW, toFake: ['Date'] });
    localStorage.setItem(KEYS.selectedPlaylistId, '7');
    localStorage.setItem(KEYS.autoUpdateHours, String(hours));
    if (last !== undefined) localStorage.setItem(KEYS.lastRefresh, JSON.stringify({ 7: last }));
    const store = createAppStore();
    await store.getState().maybeAutoUpdate();
    expect(fakeApi.refreshPlaylist).toHaveBeenCalledTimes(expected ? 1 : 0);
  });

  it('does not start while a refresh runs', async () => {
    localStorage.setItem(KEYS.selectedPlaylistId, '7');
    localStorage.setItem(KEYS.autoUpdateHours, '6');
    const store = createAppStore();
    store.setState({ refreshing: true });
    await store.getState().maybeAutoUpdate();
    await store.getState().refreshActivePlaylist();
    expect(fakeApi.refreshPlaylist).not.toHaveBeenCalled();
  });
});

describe('refreshActivePlaylist', () => {
  it('turns a failure into its key, keeps the time unwritten and ends not refreshing', async () => {
    localStorage.setItem(KEYS.selectedPlaylistId, '7');
    fakeApi.refreshPlaylist.mockRejectedValueOnce('__error_connection__');
    const store = createAppStore();
    await store.getState().refreshActivePlaylist();
    expect(store.getState()).toMatchObject({ refreshing: false, refreshError: 'error.connection' });
    expect(localStorage.getItem(KEYS.lastRefresh)).toBeNull();
  });

  it('marks and reloads the playlist it started on', async () => {
    vi.useFakeTimers({ now: 5_000, toFake: ['Date'] });
    localStorage.setItem(KEYS.selectedPlaylistId, '7');
    const store = createAppStore();
    await store.getState().refreshActivePlaylist();
    expect(fakeApi.refreshPlaylist).toHaveBeenCalledWith(7);
    expect(JSON.parse(localStorage.getItem(KEYS.lastRefresh)!)).toEqual({ 7: 5_000 });
    expect(fakeApi.getCounts).toHaveBeenCalledWith(7);
    expect(fakeApi.listChannels).toHaveBeenCalled();
  });

  it('neither marks nor blames the playlist selected while it ran', async () => {
    localStorage.setItem(KEYS.selectedPlaylistId, '7');
    const store = createAppStore();
    const ok = deferred<null>();
    fakeApi.refreshPlaylist.mockReturnValueOnce(ok.promise);
    const running = store.getState().refreshActivePlaylist();
    store.getState().setPlaylist(8);
    ok.resolve(null);
    await running;
    expect(Object.keys(JSON.parse(localStorage.getItem(KEYS.lastRefresh)!) as object)).toEqual(['7']);

    store.setState({ refreshing: false });
    store.getState().setPlaylist(7);
    const failing = deferred<null>();
    fakeApi.refreshPlaylist.mockReturnValueOnce(failing.promise);
    const second = store.getState().refreshActivePlaylist();
    store.getState().setPlaylist(8);
    failing.reject('__error_account__');
    await second;
    expect(store.getState()).toMatchObject({ refreshError: null, refreshing: false });
  });
});

describe('playlist actions', () => {
  it('selects an added playlist, marks it refreshed and reloads', async () => {
    vi.useFakeTimers({ now: 42, toFake: ['Date'] });
    const store = createAppStore();
    store.setState({ listMode: 'history', selectedCategory: 'X' });
    fakeApi.addM3uUrl.mockResolvedValueOnce(playlist(3));
    fakeApi.listPlaylists.mockResolvedValue([playlist(2), playlist(3)]);
    const progress = vi.fn();
    await store.getState().addM3u('Mine', 'http://h/list.m3u', progress, 'i7');
    expect(fakeApi.addM3uUrl).toHaveBeenCalledWith('Mine', 'http://h/list.m3u', progress, 'i7');
    expect(store.getState()).toMatchObject({ selectedPlaylistId: 3, listMode: 'all', selectedCategory: null });
    expect(localStorage.getItem(KEYS.selectedPlaylistId)).toBe('3');
    expect(JSON.parse(localStorage.getItem(KEYS.lastRefresh)!)).toEqual({ 3: 42 });
  });

  it('passes a failed add on with nothing stored', async () => {
    const store = createAppStore();
    fakeApi.addXtream.mockRejectedValueOnce('__add_cancelled__');
    await expect(store.getState().addXtream('X', 's', 'u', 'p')).rejects.toBe('__add_cancelled__');
    expect(localStorage.length).toBe(0);
    expect(fakeApi.listPlaylists).not.toHaveBeenCalled();
  });

  it('deleting the selected playlist selects the first remaining one and forgets its hidden groups and refresh time', async () => {
    localStorage.setItem(KEYS.selectedPlaylistId, '4');
    hiddenFor(4, ['Adult']);
    localStorage.setItem(KEYS.lastRefresh, '{"4": 1, "6": 2}');
    const store = createAppStore();
    fakeApi.listPlaylists.mockResolvedValue([playlist(5), playlist(6)]);
    await store.getState().deletePlaylist(4);
    expect(store.getState().selectedPlaylistId).toBe(5);
    expect(localStorage.getItem(KEYS.hiddenCategoriesByList)).toBe('{}');
    expect(JSON.parse(localStorage.getItem(KEYS.lastRefresh)!)).toEqual({ 6: 2 });
  });

  it('setPlaylist stops playback, forgets the last live channel and loads the new playlist', async () => {
    localStorage.setItem(KEYS.lastLive, '{"id":1,"playlistId":1,"url":"u","name":"n"}');
    hiddenFor(2, ['Kids']);
    const store = createAppStore();
    expect(store.getState().lastLiveChannel?.url).toBe('u');
    store.setState({ search: 'x', listMode: 'favorites' });
    store.getState().setPlaylist(2);
    expect(store.getState()).toMatchObject({ selectedPlaylistId: 2, lastLiveChannel: null, search: 'x', listMode: 'favorites' });
    expect(store.getState().hiddenCategories.live).toEqual(['Kids']);
    expect(localStorage.getItem(KEYS.lastLive)).toBeNull();
    await settle();
    expect(fakeApi.stop).toHaveBeenCalled();
    expect(fakeApi.favoriteKeys).toHaveBeenCalledWith(2);
    expect(fakeApi.listFavoriteChannels).toHaveBeenCalledWith('live', 2);
  });
});

describe('deleting a playlist forgets what the page kept under its addresses', () => {
  const account = { kind: 'xtream', url: 'http://x.test:8080', username: 'demo', password: 'se/cr et' };
  const mine = ['http://x.test:8080/movie/demo/se%2Fcr%20et/9.mp4', 'http://x.test:8080/series/demo/se%2Fcr%20et/77.mkv'];
  const others = ['http://x.test:8080/movie/other/se%2Fcr%20et/9.mp4', 'http://m.test/film.mp4'];
  const keep = (urls: string[]) => {
    saveResumePosition(urls[0]!, 50, 100);
    markWatched(urls[1]!);
  };
  const stored = () => `${localStorage.getItem(KEYS.resume)} ${localStorage.getItem(KEYS.watched)}`;
  const live = (playlistId: number) => JSON.stringify({ id: 7, playlistId, url: 'http://s/7.m3u8', name: 'Siete' });

  it('of an Xtream account: its positions, watched marks and last live channel, not the password anywhere', async () => {
    keep(mine);
    keep(others);
    localStorage.setItem(KEYS.selectedPlaylistId, '2');
    localStorage.setItem(KEYS.lastLive, live(4));
    fakeApi.getPlaylistSource.mockResolvedValueOnce(account);
    fakeApi.listPlaylists.mockRejectedValue('after the delete');
    const store = createAppStore();
    await expect(store.getState().deletePlaylist(4)).rejects.toBe('after the delete');
    expect(fakeApi.deletePlaylist).toHaveBeenCalledWith(4);
    expect(mine.map(watchFraction)).toEqual([0, 0]);
    expect(getResumePosition(others[0]!)).toBe(50);
    expect(watchFraction(others[1]!)).toBe(1);
    expect(stored()).not.toContain('/demo/');
    expect(stored()).toContain(others[0]);
    expect(localStorage.getItem(KEYS.lastLive)).toBeNull();
    expect(store.getState().lastLiveChannel).toBeNull();
    fakeApi.getPlaylistSource.mockResolvedValueOnce({ ...account, username: 'other' });
    await store.getState().deletePlaylist(5).catch(() => undefined);
    expect(getResumePosition(others[0]!)).toBe(0);
  });

  it('of an M3U list: the addresses of its movies, read page by page', async () => {
    const [far, near] = ['http://m.test/far.mp4', 'http://m.test/near.mp4'];
    keep([far, near]);
    keep(['http://m.test/elsewhere.mp4', 'http://m.test/elsewhere-too.mp4']);
    const full = channelRows(ADDRESS_SCAN_PAGE, { contentType: 'movie', playlistId: 3 });
    fakeApi.listChannels.mockImplementation((query) =>
      Promise.resolve(query.offset === 0 ? [...full.slice(1), { ...full[0]!, url: near }] : [{ ...full[0]!, url: far }]),
    );
    const store = createAppStore();
    await store.getState().deletePlaylist(3);
    expect(fakeApi.listChannels.mock.calls.slice(0, 2).map(([query]) => query)).toEqual([
      { playlistId: 3, contentType: 'movie', limit: ADDRESS_SCAN_PAGE, offset: 0 },
      { playlistId: 3, contentType: 'movie', limit: ADDRESS_SCAN_PAGE, offset: ADDRESS_SCAN_PAGE },
    ]);
    expect([getResumePosition(far), watchFraction(near)]).toEqual([0, 0]);
    expect(getResumePosition('http://m.test/elsewhere.mp4')).toBe(50);
    expect(watchFraction('http://m.test/elsewhere-too.mp4')).toBe(1);
  });

  it('keeps the last live channel of another playlist', async () => {
    localStorage.setItem(KEYS.lastLive, live(4));
    localStorage.setItem(KEYS.selectedPlaylistId, '4');
    fakeApi.listPlaylists.mockResolvedValue([playlist(4)]);
    const store = createAppStore();
    await store.getState().deletePlaylist(5);
    expect(localStorage.getItem(KEYS.lastLive)).toBe(live(4));
    expect(store.getState().lastLiveChannel).toMatchObject({ playlistId: 4, url: 'http://s/7.m3u8' });
  });

  it('asks nothing about the addresses when no position is stored, also while its movie plays', async () => {
    forgetWatchProgress(watchProgressAddresses());
    const store = createAppStore();
    store.setState({
      currentUrl: mine[0], currentPlaylistId: 4, videoMode: 'fullscreen', playStatus: 'playing',
      playerStatus: { active: true, paused: false, buffering: false, time_pos: 30, duration: 100, seekable: true,
        volume: 100, muted: false, audio_tracks: [], sub_tracks: [] },
    });
    await store.getState().deletePlaylist(4);
    expect(fakeApi.getPlaylistSource).not.toHaveBeenCalled();
    expect(fakeApi.listChannels).not.toHaveBeenCalledWith(expect.objectContaining({ limit: ADDRESS_SCAN_PAGE }));
    expect(fakeApi.deletePlaylist).toHaveBeenCalledWith(4);
    expect(watchProgressAddresses()).toEqual([]);
  });

  it('keeps everything when the delete fails', async () => {
    const address = 'http://x.test:8080/movie/demo/se%2Fcr%20et/10.mp4';
    saveResumePosition(address, 40, 100);
    localStorage.setItem(KEYS.lastLive, live(4));
    fakeApi.getPlaylistSource.mockResolvedValueOnce(account);
    fakeApi.deletePlaylist.mockRejectedValueOnce('database is locked');
    const store = createAppStore();
    await expect(store.getState().deletePlaylist(4)).rejects.toBe('database is locked');
    expect(getResumePosition(address)).toBe(40);
    expect(localStorage.getItem(KEYS.lastLive)).toBe(live(4));
  });
});

describe('the last live channel when the selected playlist changes', () => {
  const record = (playlistId: number) => JSON.stringify({ id: 7, playlistId, url: 'http://s/7.m3u8', name: 'Siete' });
  type Store = ReturnType<typeof createAppStore>;
  it.each<[string, number, (store: Store) => Promise<void>]>([
    ['an M3U add', 3, (store) => store.getState().addM3u('M', 'http://h/l.m3u')],
    ['an Xtream add', 3, (store) => store.getState().addXtream('X', 'http://h', 'u', 'p')],
    ['a delete of the selected playlist', 2, (store) => store.getState().deletePlaylist(1)],
    ['init with the selected playlist gone', 2, (store) => store.getState().init()],
  ])('is dropped after %s selects another playlist', async (_, chosen, action) => {
    localStorage.setItem(KEYS.selectedPlaylistId, '1');
    localStorage.setItem(KEYS.lastLive, record(1));
    fakeApi.addM3uUrl.mockResolvedValue(playlist(3));
    fakeApi.addXtream.mockResolvedValue(playlist(3, 'xtream'));
    fakeApi.listPlaylists.mockResolvedValue([playlist(2), playlist(3)]);
    const store = createAppStore();
    await action(store);
    expect(store.getState().selectedPlaylistId).toBe(chosen);
    expect(store.getState().lastLiveChannel).toBeNull();
    expect(localStorage.getItem(KEYS.lastLive)).toBeNull();
  });

  it('is kept by init while its playlist stays selected', async () => {
    localStorage.setItem(KEYS.selectedPlaylistId, '2');
    localStorage.setItem(KEYS.lastLive, record(2));
    fakeApi.listPlaylists.mockResolvedValue([playlist(1), playlist(2)]);
    const store = createAppStore();
    await store.getState().init();
    expect(store.getState().lastLiveChannel?.playlistId).toBe(2);
    expect(localStorage.getItem(KEYS.lastLive)).toBe(record(2));
  });
});
