import { describe, expect, it, vi } from 'vitest';
import type { EpgEntry } from '../api-types';
import { deferred, settle } from '../test/deferred';
import { channelRows, fakeApi, playlist } from '../test/fake-api';
import { createAppStore } from '../store';
import { freshEachTest } from '../test/each-test';

vi.mock('../api', async () => ({ api: (await import('../test/fake-api')).fakeApi }));

freshEachTest();

describe('selection', () => {
  const epgOf = (title: string): EpgEntry[] => [{ title, description: '', start: 1, end: 2, now: true }];

  it('applies only the guide of the channel still selected', async () => {
    const store = createAppStore();
    store.setState({ playlists: [playlist(1, 'xtream')] });
    const [a, b] = channelRows(2);
    const guideA = deferred<EpgEntry[]>();
    const guideB = deferred<EpgEntry[]>();
    fakeApi.getChannelEpg.mockReturnValueOnce(guideA.promise).mockReturnValueOnce(guideB.promise);
    store.getState().selectChannel(a!);
    store.getState().selectChannel(b!);
    guideA.resolve(epgOf('A'));
    await settle();
    expect(store.getState()).toMatchObject({ epg: [], loadingEpg: true });
    guideB.resolve(epgOf('B'));
    await settle();
    expect(store.getState().epg[0]?.title).toBe('B');
    expect(store.getState().loadingEpg).toBe(false);
    expect(fakeApi.playUrl).toHaveBeenCalledTimes(2);
  });

  it('asks no guide for an M3U channel and keeps the video in the picture-in-picture window', async () => {
    const store = createAppStore();
    store.setState({ playlists: [playlist(1)], videoMode: 'pip' });
    store.getState().selectChannel(channelRows(1)[0]!);
    expect(store.getState().videoMode).toBe('pip');
    expect(fakeApi.getChannelEpg).not.toHaveBeenCalled();
    await settle();
    store.setState({ videoMode: 'off' });
    store.getState().selectChannel(channelRows(1)[0]!);
    expect(store.getState().videoMode).toBe('preview');
  });

  it('loads a movie’s details for an Xtream playlist and plays nothing', async () => {
    const store = createAppStore();
    store.setState({ playlists: [playlist(1, 'xtream')], contentType: 'movie' });
    fakeApi.getMovieInfo.mockResolvedValueOnce({
      plot: 'P', cast: '', director: '', genre: '', release_date: '', duration: '', rating: '', backdrop: '',
    });
    store.getState().selectChannel(channelRows(1, { contentType: 'movie' })[0]!);
    expect(store.getState().loadingInfo).toBe(true);
    await settle();
    expect(store.getState().mediaInfo?.plot).toBe('P');
    expect(store.getState().loadingInfo).toBe(false);
    expect(fakeApi.playUrl).not.toHaveBeenCalled();
  });

  it('going home neither stops playback nor clears the search; a content type does stop', async () => {
    const store = createAppStore();
    store.setState({ search: 'abc', selectedChannel: channelRows(1)[0]!, activeNav: 'guide' });
    store.getState().setNav('home');
    expect(store.getState()).toMatchObject({ search: 'abc', selectedChannel: null, contentType: 'live' });
    expect(fakeApi.stop).not.toHaveBeenCalled();
    store.getState().setNav('guide');
    store.getState().setNav('guide');
    expect(fakeApi.stop).toHaveBeenCalledTimes(2);
    store.getState().setNav('series');
    expect(store.getState().contentType).toBe('series');
    await settle();
    expect(fakeApi.listSeries).toHaveBeenCalled();
  });
});

describe('series', () => {
  it('keeps the episodes of the series still open only', async () => {
    const store = createAppStore();
    const one = { id: 1, playlist_id: 1, series_id: 10, name: 'A', cover: null, group_title: null };
    const two = { ...one, id: 2, series_id: 20, name: 'B' };
    const reply = deferred<Awaited<ReturnType<typeof fakeApi.getSeriesEpisodes>>>();
    fakeApi.getSeriesEpisodes.mockReturnValueOnce(reply.promise);
    const opening = store.getState().openSeries(one);
    void store.getState().openSeries(two);
    reply.resolve({ info: { plot: 'A', cast: '', director: '', genre: '', release_date: '', duration: '', rating: '', backdrop: '' },
                    seasons: [{ season: 1, episodes: [] }] });
    await opening;
    expect(store.getState().openedSeries?.id).toBe(2);
    expect(store.getState().mediaInfo?.plot).toBe('');
    expect(fakeApi.getSeriesEpisodes).toHaveBeenLastCalledWith(1, 20);
  });
});
