// What the page keeps under a playlist's stream addresses when the playlist is deleted while it
// plays, or when an edit of its Xtream account gives its streams new addresses.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChannelRow, EpisodeEntry, PlayerStatus, PlaylistSource, SeriesRow } from '../api-types';
import { createAppStore } from '../store';
import { settle } from '../test/deferred';
import { channelRows, fakeApi, playlist, resetFakeApi } from '../test/fake-api';
import { installFakeShell, removeFakeShell } from '../test/fake-shell';
import { accountAddressAfterEdit, encodePathSegment, isAccountStream } from './playlist-addresses';
import {
  forgetWatchProgress,
  getResumePosition,
  KEYS,
  MAP_WRITE_DELAY_MS,
  markWatched,
  saveResumePosition,
  watchFraction,
  watchProgressAddresses,
} from '../prefs';

vi.mock('../api', async () => ({ api: (await import('../test/fake-api')).fakeApi }));

type Store = ReturnType<typeof createAppStore>;

const account: PlaylistSource = { kind: 'xtream', url: 'http://x.test:8080', username: 'demo', password: 'se/cr et' };
const SECRET = 'se%2Fcr%20et';
const under = (kind: string, file: string, source = account) =>
  `${source.url}/${kind}/${encodePathSegment(source.username)}/${encodePathSegment(source.password)}/${file}`;
// Addresses of another account, on the same server with the same password.
const otherMovie = 'http://x.test:8080/movie/other/se%2Fcr%20et/9.mp4';
// Another playlist's account: the same user and password on another server.
const twinMovie = under('movie', '9.mp4', { ...account, url: 'http://x.test:8081' });

const status = (time_pos: number, duration: number): PlayerStatus => ({
  active: true, paused: false, buffering: false, time_pos, duration, seekable: true, volume: 100, muted: false,
  audio_tracks: [], sub_tracks: [],
});
const movieRow = (url: string, playlistId = 4): ChannelRow => ({
  ...channelRows(1, { contentType: 'movie', playlistId })[0]!, url,
});
const episode = (file: string): EpisodeEntry => ({
  id: file, title: `E${file}`, episode_num: 1, url: under('series', file), image: null, plot: '', duration: '',
});
const series: SeriesRow = { id: 30, playlist_id: 4, series_id: 300, name: 'Show', cover: null, group_title: null };
const liveRecord = (url: string) => ({ id: 7, playlistId: 4, url, name: 'Siete', logo: null, groupTitle: null });

// Everything the page stores, as the disk holds it once the maps' pending writes are done.
function written(): string {
  vi.advanceTimersByTime(MAP_WRITE_DELAY_MS + 1);
  window.dispatchEvent(new Event('beforeunload'));
  return Object.keys(localStorage).map((key) => `${key}=${localStorage.getItem(key)}`).join('\n');
}

// The stored maps live for the whole file: each test starts with them empty.
function forgetAll() {
  forgetWatchProgress(watchProgressAddresses());
  localStorage.clear();
}

let pipExists = false;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  resetFakeApi();
  pipExists = false;
  const shell = installFakeShell('main', 'windows');
  shell.autoReply((m) => {
    if (m.cmd === 'window.exists') return pipExists;
    if (m.cmd === 'window.target_destroy') pipExists = false;
    return null;
  });
});
afterEach(() => {
  removeFakeShell();
  vi.useRealTimers();
});

describe('a delete of the playlist that plays', () => {
  const playing: Array<[string, (store: Store) => Promise<unknown>]> = [
    ['its movie in the main window', (store) => store.getState().playChannel(movieRow(under('movie', '11.mp4')), 0)],
    [
      'its movie in picture-in-picture',
      async (store) => {
        await store.getState().playChannel(movieRow(under('movie', '12.mkv')), 0);
        pipExists = true;
        store.setState({ videoMode: 'pip' });
      },
    ],
    [
      'its episode',
      async (store) => {
        store.setState({ openedSeries: series });
        await store.getState().playEpisode('Show', episode('13.mkv'), 0);
      },
    ],
  ];

  it.each(playing)('(%s) ends the play first and then stores nothing under its addresses', async (_, play) => {
    fakeApi.getPlaylistSource.mockResolvedValue(account);
    fakeApi.listPlaylists.mockResolvedValue([playlist(5)]);
    const store = createAppStore();
    store.setState({ playlists: [playlist(4, 'xtream'), playlist(5)], selectedPlaylistId: 4 });
    await play(store);
    const address = store.getState().currentUrl!;
    // The watchdog saved the position a moment ago; its write is still pending.
    store.getState().setPlayerStatus(status(40, 100));
    store.getState().saveProgress({ position: 40, duration: 100 });

    await store.getState().deletePlaylist(4);
    const [stopped] = fakeApi.stop.mock.invocationCallOrder.slice(-1);
    expect(stopped).toBeLessThan(fakeApi.deletePlaylist.mock.invocationCallOrder[0]!);
    expect(store.getState()).toMatchObject({ videoMode: 'off', currentUrl: null, currentPlaylistId: null });
    expect(pipExists).toBe(false);

    // A status of the old play arriving late, a watchdog tick under way, a stop afterwards.
    store.getState().setPlayerStatus(status(45, 100));
    store.getState().saveProgress({ position: 46, duration: 100 });
    store.getState().markCurrentWatched();
    await store.getState().stop();
    expect([getResumePosition(address), watchFraction(address)]).toEqual([0, 0]);
    const disk = written();
    expect(disk).not.toContain(SECRET);
    expect(disk).not.toContain(account.password);
  });

  const ownPrompts: Array<[string, string, (store: Store, url: string) => Promise<void>]> = [
    ['its selected movie', under('movie', '14.mp4'), (store, url) => store.getState().playChannel(movieRow(url))],
    ['an episode of its series', under('series', '15.mkv'), (store) => store.getState().playEpisode('Show', episode('15.mkv'))],
  ];
  it.each(ownPrompts)('leaves nothing of it to play: its selected movie, its series, the resume prompt of %s', async (_, prompted, play) => {
    saveResumePosition(prompted, 600, 1000);
    fakeApi.getPlaylistSource.mockResolvedValue(account);
    fakeApi.listPlaylists.mockResolvedValue([playlist(5)]);
    const store = createAppStore();
    const row = movieRow(under('movie', '14.mp4'));
    store.setState({ selectedChannel: row, openedSeries: series, seasons: [{ season: 1, episodes: [episode('15.mkv')] }] });
    await play(store, prompted);
    expect(store.getState()).toMatchObject({ resumePrompt: 600, pendingPlay: { url: prompted } });
    await store.getState().deletePlaylist(4);
    expect(store.getState()).toMatchObject({ pendingPlay: null, resumePrompt: null, selectedChannel: null, openedSeries: null, seasons: [] });
    expect(fakeApi.playUrl).not.toHaveBeenCalled();
    expect(written()).not.toContain(SECRET);
  });

  it('lets a play of another playlist go on', async () => {
    const elsewhere = 'http://m.test/film.mp4';
    fakeApi.listPlaylists.mockResolvedValue([playlist(5)]);
    const store = createAppStore();
    await store.getState().playChannel(movieRow(elsewhere, 5), 0);
    store.setState({ selectedChannel: movieRow(elsewhere, 5) });
    await store.getState().deletePlaylist(4);
    expect(fakeApi.stop).not.toHaveBeenCalled();
    expect(store.getState()).toMatchObject({ currentUrl: elsewhere, currentPlaylistId: 5, selectedChannel: { url: elsewhere } });
  });
});

describe('a delete of an Xtream account', () => {
  it('forgets nothing of the same user and password on another server', async () => {
    forgetAll();
    const twinEpisode = under('series', '16.mkv', { ...account, url: 'https://x.test:8080' });
    saveResumePosition(twinMovie, 20, 100);
    markWatched(twinEpisode);
    saveResumePosition(under('movie', '17.mp4'), 30, 100);
    fakeApi.getPlaylistSource.mockResolvedValue(account);
    fakeApi.listPlaylists.mockResolvedValue([playlist(5, 'xtream')]);
    await createAppStore().getState().deletePlaylist(4);
    expect(watchProgressAddresses().sort()).toEqual([twinEpisode, twinMovie].sort());
    expect([getResumePosition(twinMovie), watchFraction(twinEpisode)]).toEqual([20, 1]);
  });
});

describe('an edit of an Xtream account', () => {
  const movie = under('movie', '21.mp4');
  const episodeFile = '22.mkv';
  const live = under('live', '23.ts');
  const playingMovie = under('movie', '24.mkv');

  // The source read after the update is after, or fails for null.
  async function edit(after: PlaylistSource | null) {
    forgetAll();
    saveResumePosition(movie, 50, 100);
    markWatched(under('series', episodeFile));
    saveResumePosition(otherMovie, 30, 100);
    saveResumePosition(twinMovie, 20, 100);
    localStorage.setItem(KEYS.lastLive, JSON.stringify(liveRecord(live)));
    fakeApi.getPlaylistSource.mockResolvedValueOnce(account);
    if (after) fakeApi.getPlaylistSource.mockResolvedValueOnce(after);
    else fakeApi.getPlaylistSource.mockRejectedValueOnce('gone');
    fakeApi.updatePlaylist.mockResolvedValue(playlist(4, 'xtream'));
    fakeApi.listPlaylists.mockResolvedValue([playlist(4, 'xtream')]);
    const store = createAppStore();
    store.setState({ playlists: [playlist(4, 'xtream')], selectedPlaylistId: 4, selectedChannel: movieRow(movie) });
    await store.getState().playChannel(movieRow(playingMovie), 0);
    store.getState().setPlayerStatus(status(60, 100));
    const sent = after ?? { ...account, password: 'p2' };
    await store.getState().updatePlaylist(4, 'Cuenta', sent.url, sent.username, sent.password);
    return store;
  }

  it('with a new password moves every entry to the same stream under it, and none stays under the old', async () => {
    const after = { ...account, password: 'n€w:pw' };
    const store = await edit(after);
    expect(fakeApi.stop).toHaveBeenCalled();
    expect(store.getState()).toMatchObject({ currentUrl: null, selectedChannel: null });
    expect(getResumePosition(under('movie', '21.mp4', after))).toBe(50);
    expect(getResumePosition(under('movie', '24.mkv', after))).toBe(60);
    expect(watchFraction(under('series', episodeFile, after))).toBe(1);
    expect(under('movie', '21.mp4', after)).toBe('http://x.test:8080/movie/demo/n%E2%82%ACw%3Apw/21.mp4');
    expect(store.getState().lastLiveChannel?.url).toBe(under('live', '23.ts', after));
    expect(JSON.parse(localStorage.getItem(KEYS.lastLive)!)).toMatchObject({ ...liveRecord(under('live', '23.ts', after)) });
    expect([getResumePosition(otherMovie), getResumePosition(twinMovie)]).toEqual([30, 20]);
    store.getState().saveProgress({ position: 70, duration: 100 });
    const disk = written().replaceAll(otherMovie, '').replaceAll(twinMovie, '');
    expect(disk).not.toContain(SECRET);
    expect(disk).not.toContain(account.password);
  });

  it.each([
    ['a new server', { ...account, url: 'https://y.test' }],
    ['a new user', { ...account, username: 'neo', password: 'other' }],
    ['a source that cannot be read after it', null],
  ])('with %s drops the entries of the old addresses', async (_, after) => {
    const store = await edit(after);
    expect(fakeApi.stop).toHaveBeenCalled();
    expect([movie, playingMovie].map(getResumePosition)).toEqual([0, 0]);
    expect(watchFraction(under('series', episodeFile))).toBe(0);
    expect(watchProgressAddresses()).toEqual([otherMovie, twinMovie]);
    expect(store.getState().lastLiveChannel).toBeNull();
    expect(localStorage.getItem(KEYS.lastLive)).toBeNull();
    expect([getResumePosition(otherMovie), getResumePosition(twinMovie)]).toEqual([30, 20]);
    expect(written().replaceAll(otherMovie, '').replaceAll(twinMovie, '')).not.toContain(SECRET);
  });

  it('moves nothing and plays on when the edit fails', async () => {
    forgetAll();
    saveResumePosition(movie, 50, 100);
    fakeApi.getPlaylistSource.mockResolvedValue(account);
    fakeApi.updatePlaylist.mockRejectedValueOnce('error.connection');
    const store = createAppStore();
    await store.getState().playChannel(movieRow(playingMovie), 0);
    await expect(store.getState().updatePlaylist(4, 'Cuenta', account.url, 'demo', 'p2')).rejects.toBe('error.connection');
    expect(getResumePosition(movie)).toBe(50);
    expect(fakeApi.stop).not.toHaveBeenCalled();
    expect(store.getState().currentUrl).toBe(playingMovie);
  });

  it('asks nothing about an M3U list, or an account of which nothing is kept', async () => {
    forgetAll();
    fakeApi.updatePlaylist.mockResolvedValue(playlist(4, 'xtream'));
    const store = createAppStore();
    await store.getState().updatePlaylist(4, 'Cuenta', account.url, 'demo', 'p2');
    saveResumePosition(movie, 50, 100);
    store.setState({ playlists: [playlist(4)] });
    await store.getState().updatePlaylist(4, 'Lista', 'http://m.test/l.m3u', null, null);
    await settle();
    expect(fakeApi.getPlaylistSource).not.toHaveBeenCalled();
  });
});

describe('a delete or an edit of an Xtream account, as to what another playlist holds', () => {
  const changes: Array<[string, (store: Store) => Promise<void>]> = [
    ['a delete', async (store) => {
      fakeApi.listPlaylists.mockResolvedValue([playlist(5)]);
      await store.getState().deletePlaylist(4);
    }],
    ['an edit of its password', async (store) => {
      fakeApi.listPlaylists.mockResolvedValue([playlist(4, 'xtream'), playlist(5)]);
      fakeApi.updatePlaylist.mockResolvedValue(playlist(4, 'xtream'));
      await store.getState().updatePlaylist(4, 'Cuenta', account.url, account.username, 'p2');
    }],
  ];
  // The account's source before the change, and after it.
  function accountStore(): Store {
    forgetAll();
    // A position the account keeps: an edit readdresses it whatever else is open.
    saveResumePosition(under('movie', '43.mp4'), 50, 100);
    fakeApi.getPlaylistSource.mockResolvedValueOnce(account).mockResolvedValue({ ...account, password: 'p2' });
    const store = createAppStore();
    store.setState({ playlists: [playlist(4, 'xtream'), playlist(5)], selectedPlaylistId: 5 });
    return store;
  }
  const otherSeries: SeriesRow = { ...series, id: 31, playlist_id: 5, series_id: 310 };
  const prompts: Array<[string, string, (store: Store, url: string) => Promise<void>]> = [
    ['a movie', 'http://m.test/prompted.mp4', (store, url) => store.getState().playChannel(movieRow(url, 5))],
    ['an episode', 'http://m.test/series/prompted.mkv', async (store, url) => {
      store.setState({ openedSeries: otherSeries });
      await store.getState().playEpisode('Other', { ...episode('40.mkv'), url });
    }],
  ];
  const cases = changes.flatMap(([change, act]) => prompts.map(([item, url, play]) => [change, item, url, play, act] as const));

  it.each(cases)('(%s) leaves the resume prompt of %s of another playlist in place', async (_, __, url, play, change) => {
    const store = accountStore();
    saveResumePosition(url, 600, 1000);
    await play(store, url);
    expect(store.getState()).toMatchObject({ resumePrompt: 600, pendingPlay: { url, resume: 600 } });
    await change(store);
    expect(store.getState()).toMatchObject({ resumePrompt: 600, pendingPlay: { url, resume: 600 } });
    expect(getResumePosition(url)).toBe(600);
    expect(fakeApi.playUrl).not.toHaveBeenCalled();
  });

  it.each(changes)('(%s) closes its series held open while no channel of it is selected', async (_, change) => {
    const store = accountStore();
    store.setState({ openedSeries: series, seasons: [{ season: 1, episodes: [episode('41.mkv')] }], selectedChannel: null });
    await change(store);
    expect(store.getState()).toMatchObject({ openedSeries: null, seasons: [] });
  });

  it.each(changes)('(%s) leaves a series of another playlist open', async (_, change) => {
    const store = accountStore();
    const seasons = [{ season: 1, episodes: [episode('42.mkv')] }];
    store.setState({ openedSeries: otherSeries, seasons, selectedChannel: null });
    await change(store);
    expect(store.getState()).toMatchObject({ openedSeries: otherSeries, seasons });
  });
});

describe('accountAddressAfterEdit', () => {
  const moved = { ...account, password: 'p2' };
  it.each([
    ['an address of the account', under('movie', '1.mp4'), moved, 'http://x.test:8080/movie/demo/p2/1.mp4'],
    ['an episode', under('series', '2.mkv?x=1'), moved, 'http://x.test:8080/series/demo/p2/2.mkv?x=1'],
    ['the same password', under('live', '3.ts'), account, under('live', '3.ts')],
    ['another account', otherMovie, moved, otherMovie],
    ['the same credentials on another server', twinMovie, moved, twinMovie],
    ['the same credentials on another server, the server edited', twinMovie, { ...account, url: 'http://x.test:8081' }, twinMovie],
    ['the same server written otherwise', under('movie', '1.mp4'), { ...moved, url: 'HTTP://x.test:8080/' }, 'http://x.test:8080/movie/demo/p2/1.mp4'],
    ['a new server', under('movie', '1.mp4'), { ...account, url: 'http://x.test:8081' }, null],
    ['a new user', under('movie', '1.mp4'), { ...account, username: 'demo2' }, null],
    ['no source', under('movie', '1.mp4'), null, null],
  ])('takes %s where it goes', (_, url, after, expected) => {
    expect(accountAddressAfterEdit(url, account, after)).toBe(expected);
  });

  it.each([
    ['http://x.test', 'http://x.test/movie/demo/pw/1.mp4', true],
    ['https://x.test/panel', 'https://x.test/panel/live/demo/pw/1.ts?token=a', true],
    [' HTTPS://x.test/panel// ', 'https://x.test/panel/live/demo/pw/1.ts', true],
    ['x.test:8080', 'http://x.test:8080/series/demo/pw/2.mkv', true],
    ['http://x.test', 'http://x.test/movie/demo/pw', false],
    ['http://x.test', 'http://x.test/movie/demo/pw2/1.mp4', false],
    ['http://x.test', 'http://x.test/films/demo/pw/1.mp4', false],
    ['http://x.test', 'http://x.test/?/movie/demo/pw/1.mp4', false],
    ['http://x.test', '[NO PUBLIC STREAM]', false],
    ['http://x.test', 'http://y.test/movie/demo/pw/1.mp4', false],
    ['http://x.test', 'http://x.test.y.test/movie/demo/pw/1.mp4', false],
    ['http://x.test', 'http://x.test:8080/movie/demo/pw/1.mp4', false],
    ['http://x.test', 'https://x.test/movie/demo/pw/1.mp4', false],
    ['http://X.test', 'http://x.test/movie/demo/pw/1.mp4', false],
    ['https://x.test/panel', 'https://x.test/movie/demo/pw/1.mp4', false],
    ['https://x.test/panel', 'https://x.test/panel2/movie/demo/pw/1.mp4', false],
  ])('tells for the account demo/pw on %s that %s is its: %s', (server, url, belongs) => {
    expect(isAccountStream(url, { kind: 'xtream', url: server, username: 'demo', password: 'pw' })).toBe(belongs);
  });

  it('writes a credential as the back end does: each UTF-8 byte but letters, digits and "-._~" as %XX', () => {
    const credentials = ['plain', 'a b/c', '~._-', 'ñ€', "!'()*"];
    expect(credentials.map(encodePathSegment)).toEqual(['plain', 'a%20b%2Fc', '~._-', '%C3%B1%E2%82%AC', '%21%27%28%29%2A']);
  });
});
