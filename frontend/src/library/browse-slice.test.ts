import { describe, expect, it, vi } from 'vitest';
import type { ChannelRow } from '../api-types';
import { KEYS } from '../prefs';
import { deferred, settle } from '../test/deferred';
import { channelRows, fakeApi } from '../test/fake-api';
import { createAppStore } from '../store';
import { freshEachTest } from '../test/each-test';
import { hiddenFor } from '../test/stored-prefs';
import { PAGE_RETRY_DELAY_MS, PAGE_SIZE, SEARCH_DELAY_MS } from './browse-slice';

vi.mock('../api', async () => ({ api: (await import('../test/fake-api')).fakeApi }));

freshEachTest();

describe('list requests', () => {
  it('keeps the reply of the later request when an earlier one answers late', async () => {
    const store = createAppStore();
    const first = deferred<ChannelRow[]>();
    const second = deferred<ChannelRow[]>();
    fakeApi.listChannels.mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const a = store.getState().reloadList();
    const b = store.getState().reloadList();
    second.resolve(channelRows(3, { prefix: 'B' }));
    await b;
    expect(store.getState().channels.map((c) => c.name)).toEqual(['B 000', 'B 001', 'B 002']);
    expect(store.getState().loadingList).toBe(false);
    first.resolve(channelRows(PAGE_SIZE, { prefix: 'A' }));
    await a;
    expect(store.getState().channels).toHaveLength(3);
    expect(store.getState().listHasMore).toBe(false);
    expect(store.getState().loadingList).toBe(false);
  });

  it('keeps loadingList on while the latest request runs, whatever an older one does', async () => {
    const store = createAppStore();
    const first = deferred<ChannelRow[]>();
    const second = deferred<ChannelRow[]>();
    fakeApi.listChannels.mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const a = store.getState().reloadList();
    const b = store.getState().reloadList();
    first.reject('boom');
    await expect(a).rejects.toBe('boom');
    expect(store.getState().loadingList).toBe(true);
    second.resolve([]);
    await b;
    expect(store.getState().loadingList).toBe(false);
  });

  it('drops a next page that answers after a reload has started', async () => {
    const store = createAppStore();
    fakeApi.listChannels.mockResolvedValueOnce(channelRows(PAGE_SIZE));
    await store.getState().reloadList();
    const page = deferred<ChannelRow[]>();
    const reload = deferred<ChannelRow[]>();
    fakeApi.listChannels.mockReturnValueOnce(page.promise).mockReturnValueOnce(reload.promise);
    const more = store.getState().loadMoreList();
    const again = store.getState().reloadList();
    page.resolve(channelRows(PAGE_SIZE, { start: PAGE_SIZE }));
    await more;
    expect(store.getState().channels).toHaveLength(PAGE_SIZE);
    expect(store.getState().loadingList).toBe(true);
    reload.resolve(channelRows(5, { prefix: 'R' }));
    await again;
    expect(store.getState().channels.map((c) => c.name)[0]).toBe('R 000');
    expect(store.getState().listOffset).toBe(PAGE_SIZE);
  });

  it('pages with hidden categories: counts the rows before the filter', async () => {
    localStorage.setItem(KEYS.selectedPlaylistId, '1');
    hiddenFor(1, ['Hidden']);
    const store = createAppStore();
    // 50 visible rows, 150 hidden ones.
    const groups = ['News', 'Hidden', 'Hidden', 'Hidden'];
    fakeApi.listChannels.mockResolvedValueOnce(channelRows(PAGE_SIZE, { groups }));
    await store.getState().reloadList();
    expect(store.getState().channels).toHaveLength(50);
    expect(store.getState().listHasMore).toBe(true);
    expect(store.getState().listOffset).toBe(PAGE_SIZE);

    fakeApi.listChannels.mockResolvedValueOnce(channelRows(PAGE_SIZE, { groups, start: PAGE_SIZE }));
    await store.getState().loadMoreList();
    expect(fakeApi.listChannels).toHaveBeenLastCalledWith(expect.objectContaining({ offset: PAGE_SIZE }));
    expect(store.getState().channels).toHaveLength(100);
    expect(store.getState().listOffset).toBe(2 * PAGE_SIZE);

    fakeApi.listChannels.mockResolvedValueOnce(channelRows(PAGE_SIZE - 1, { start: 2 * PAGE_SIZE }));
    await store.getState().loadMoreList();
    expect(store.getState().channels).toHaveLength(100 + PAGE_SIZE - 1);
    expect(store.getState().listHasMore).toBe(false);
    fakeApi.listChannels.mockClear();
    await store.getState().loadMoreList();
    expect(fakeApi.listChannels).not.toHaveBeenCalled();
  });

  it('asks for no further page outside the mode "all" or while a request runs', async () => {
    const store = createAppStore();
    store.setState({ listHasMore: true, listMode: 'favorites' });
    await store.getState().loadMoreList();
    store.setState({ listMode: 'all', loadingList: true });
    await store.getState().loadMoreList();
    expect(fakeApi.listChannels).not.toHaveBeenCalled();
  });

  it('holds a failed page busy for a pause before the next try, and keeps the rows', async () => {
    vi.useFakeTimers();
    const store = createAppStore();
    fakeApi.listChannels.mockResolvedValueOnce(channelRows(PAGE_SIZE));
    await store.getState().reloadList();
    fakeApi.listChannels.mockRejectedValueOnce('__error_internal__');
    const more = store.getState().loadMoreList();
    const failed = expect(more).rejects.toBe('__error_internal__');
    await settle();
    expect(store.getState().loadingList).toBe(true);
    await store.getState().loadMoreList();
    expect(fakeApi.listChannels).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(PAGE_RETRY_DELAY_MS);
    await failed;
    expect(store.getState()).toMatchObject({ loadingList: false, listHasMore: true, listOffset: PAGE_SIZE });
    expect(store.getState().channels).toHaveLength(PAGE_SIZE);
  });

  it('lists favourites and history whole, without search or category, without hidden groups', async () => {
    localStorage.setItem(KEYS.selectedPlaylistId, '1');
    hiddenFor(1, ['Hidden']);
    const store = createAppStore();
    store.setState({ search: 'abc', selectedCategory: 'News', listHasMore: true, listOffset: 400 });
    store.getState().setListMode('favorites');
    expect(store.getState().selectedCategory).toBeNull();
    fakeApi.listFavoriteChannels.mockResolvedValueOnce(channelRows(4, { groups: ['News', 'Hidden'] }));
    await store.getState().reloadList();
    expect(fakeApi.listFavoriteChannels).toHaveBeenLastCalledWith('live', 1);
    expect(store.getState().channels.map((c) => c.group_title)).toEqual(['News', 'News']);
    expect(store.getState()).toMatchObject({ listHasMore: false, listOffset: 0 });
    expect(fakeApi.listChannels).not.toHaveBeenCalled();
  });
});

describe('search', () => {
  it('reloads once, 200 ms after the last of three quick changes, with the last text', async () => {
    vi.useFakeTimers();
    const store = createAppStore();
    store.getState().setSearch('n');
    await vi.advanceTimersByTimeAsync(100);
    store.getState().setSearch('ne');
    await vi.advanceTimersByTimeAsync(100);
    store.getState().setSearch('  new ');
    expect(store.getState().search).toBe('  new ');
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS - 1);
    expect(fakeApi.listChannels).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(fakeApi.listChannels).toHaveBeenCalledOnce();
    expect(fakeApi.listChannels).toHaveBeenCalledWith(expect.objectContaining({ search: 'new' }));
  });

  it('sends no search for a text of spaces', async () => {
    vi.useFakeTimers();
    const store = createAppStore();
    store.getState().setSearch('   ');
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY_MS);
    expect(fakeApi.listChannels).toHaveBeenCalledWith(expect.objectContaining({ search: null }));
  });
});

describe('favourites', () => {
  it('adds and removes by key, reloading only the favourites list', async () => {
    const store = createAppStore();
    const row = channelRows(1)[0]!;
    const fav = { playlist_id: 1, content_type: 'live', ref: row.url, name: row.name, logo: null, url: row.url,
                  group_title: null, series_id: null, cover: null };
    await store.getState().toggleFavorite(fav);
    expect(store.getState().favoriteKeys.has(`live:${row.url}`)).toBe(true);
    expect(fakeApi.listChannels).not.toHaveBeenCalled();
    store.setState({ listMode: 'favorites' });
    await store.getState().toggleFavorite(fav);
    expect(fakeApi.removeFavorite).toHaveBeenCalledWith(1, 'live', row.url);
    expect(store.getState().favoriteKeys.size).toBe(0);
    expect(fakeApi.listFavoriteChannels).toHaveBeenCalled();

    fakeApi.addFavorite.mockRejectedValueOnce('FOREIGN KEY constraint failed');
    await store.getState().toggleFavorite(fav);
    expect(store.getState().favoriteKeys.size).toBe(0);
  });

  it('keeps both of two toggles that overlap', async () => {
    const store = createAppStore();
    const [a, b] = channelRows(2).map((row) => ({
      playlist_id: 1, content_type: 'live', ref: row.url, name: row.name, logo: null, url: row.url,
      group_title: null, series_id: null, cover: null,
    }));
    const first = deferred<null>();
    fakeApi.addFavorite.mockReturnValueOnce(first.promise);
    const toggleA = store.getState().toggleFavorite(a!);
    await store.getState().toggleFavorite(b!);
    first.resolve(null);
    await toggleA;
    expect([...store.getState().favoriteKeys].sort()).toEqual([`live:${a!.ref}`, `live:${b!.ref}`]);
  });
});

describe('goToLastLive', () => {
  it('goes to a last live channel that left the list with its stored record', async () => {
    localStorage.setItem(KEYS.lastLive, JSON.stringify({ id: 12, playlistId: 1, url: 'http://s/gone.m3u8', name: 'Gone', logo: null, groupTitle: 'News' }));
    localStorage.setItem(KEYS.selectedPlaylistId, '1');
    const store = createAppStore();
    await store.getState().goToLastLive();
    expect(store.getState()).toMatchObject({ activeNav: 'guide', contentType: 'live', videoMode: 'preview' });
    expect(store.getState().selectedChannel).toMatchObject({ id: 12, url: 'http://s/gone.m3u8', group_title: 'News' });
    await settle();
    expect(fakeApi.playUrl).toHaveBeenCalledWith('http://s/gone.m3u8', 0);
  });

  it('stops instead when the last live channel’s category is locked', async () => {
    localStorage.setItem(KEYS.lastLive, JSON.stringify({ id: 12, playlistId: 1, url: 'u', name: 'n', groupTitle: 'Adult' }));
    localStorage.setItem(KEYS.lockedCategories, JSON.stringify({ live: ['Adult'] }));
    localStorage.setItem(KEYS.parentalPin, btoa('1234'));
    localStorage.setItem(KEYS.selectedPlaylistId, '1');
    const store = createAppStore();
    await store.getState().goToLastLive();
    expect(store.getState().selectedChannel).toBeNull();
    expect(fakeApi.stop).toHaveBeenCalled();
    expect(fakeApi.playUrl).not.toHaveBeenCalled();
  });

  it('plays a stored last live channel without an id under the id -1', async () => {
    localStorage.setItem(KEYS.lastLive, JSON.stringify({ playlistId: 1, url: 'http://s/one.m3u8', name: 'Uno', groupTitle: 'News' }));
    localStorage.setItem(KEYS.selectedPlaylistId, '1');
    const store = createAppStore();
    await store.getState().goToLastLive();
    expect(store.getState().selectedChannel).toMatchObject({ id: -1, url: 'http://s/one.m3u8' });
    await settle();
    expect(fakeApi.playUrl).toHaveBeenCalledWith('http://s/one.m3u8', 0);
  });
});
