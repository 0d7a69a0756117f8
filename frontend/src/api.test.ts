import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { api, type Api } from './api';
import type { ChannelRow, FavoriteInput, ImportProgress, ProxyConfig } from './api-types';
import { installFakeShell, removeFakeShell, type FakeShell } from './test/fake-shell';

const fav: FavoriteInput = {
  playlist_id: 3,
  content_type: 'live',
  ref: 'http://x/1.ts',
  name: 'Uno',
  logo: null,
  url: 'http://x/1.ts',
  group_title: 'News',
  series_id: null,
  cover: null,
};
const proxy: ProxyConfig = {
  enabled: true,
  scheme: 'socks5',
  host: '127.0.0.1',
  port: 1080,
  username: null,
  password: 'p',
};
const channel = { __channel__: expect.any(Number) as unknown };

type Row = [method: keyof Api, call: (a: Api) => Promise<unknown>, cmd: string, args: object];

// Every method: the command it calls and exactly the argument object it sends.
const TABLE: Row[] = [
  ['playUrl', (a) => a.playUrl('http://s/1'), 'play_url', { url: 'http://s/1', start: null }],
  ['stop', (a) => a.stop(), 'stop', {}],
  ['setVideoRect', (a) => a.setVideoRect(1, 2.5, 3, 4, 700), 'set_video_rect', { x: 1, y: 2.5, w: 3, h: 4, vh: 700 }],
  ['setVideoOpacity', (a) => a.setVideoOpacity(0.5), 'set_video_opacity', { opacity: 0.5 }],
  ['setPip', (a) => a.setPip(true), 'set_pip', { enabled: true }],
  ['playerStatus', (a) => a.playerStatus(), 'player_status', {}],
  ['setPause', (a) => a.setPause(false), 'player_set_pause', { paused: false }],
  ['setVolume', (a) => a.setVolume(80), 'player_set_volume', { volume: 80 }],
  ['setMute', (a) => a.setMute(true), 'player_set_mute', { muted: true }],
  ['seek', (a) => a.seek(12.5), 'player_seek', { pos: 12.5 }],
  ['setAudioTrack', (a) => a.setAudioTrack(2), 'player_set_audio', { id: 2 }],
  ['setSubTrack', (a) => a.setSubTrack(-1), 'player_set_sub', { id: -1 }],
  ['addM3uUrl', (a) => a.addM3uUrl('Mi lista', 'http://m/l.m3u'), 'add_m3u_url', { name: 'Mi lista', url: 'http://m/l.m3u', onProgress: channel, importId: null }],
  ['addXtream', (a) => a.addXtream('X', 'srv', 'u', 'p'), 'add_xtream', { name: 'X', server: 'srv', username: 'u', password: 'p', onProgress: channel, importId: null }],
  ['cancelAdd', (a) => a.cancelAdd(), 'cancel_add', {}],
  ['listPlaylists', (a) => a.listPlaylists(), 'list_playlists', {}],
  ['deletePlaylist', (a) => a.deletePlaylist(7), 'delete_playlist', { id: 7 }],
  ['refreshPlaylist', (a) => a.refreshPlaylist(7), 'refresh_playlist', { id: 7 }],
  ['renamePlaylist', (a) => a.renamePlaylist(7, ' n '), 'rename_playlist', { id: 7, name: ' n ' }],
  ['getPlaylistSource', (a) => a.getPlaylistSource(7), 'get_playlist_source', { id: 7 }],
  ['updatePlaylist', (a) => a.updatePlaylist(7, 'n', 'http://u', null, null), 'update_playlist', { id: 7, name: 'n', url: 'http://u', username: null, password: null, onProgress: channel, importId: null }],
  ['getCounts', (a) => a.getCounts(null), 'content_counts', { playlistId: null }],
  ['getAccountInfo', (a) => a.getAccountInfo(7), 'get_account_info', { playlistId: 7 }],
  ['listCategories', (a) => a.listCategories(7, 'movie'), 'list_categories', { playlistId: 7, contentType: 'movie' }],
  ['listChannels', (a) => a.listChannels({ contentType: 'live' }), 'list_channels', { playlistId: null, group: null, search: null, contentType: 'live', limit: null, offset: null }],
  ['favoriteKeys', (a) => a.favoriteKeys(null), 'favorite_keys', { playlistId: null }],
  ['addFavorite', (a) => a.addFavorite(fav), 'add_favorite', { fav }],
  ['removeFavorite', (a) => a.removeFavorite(7, 'series', '1234'), 'remove_favorite', { playlistId: 7, contentType: 'series', itemRef: '1234' }],
  ['listFavoriteChannels', (a) => a.listFavoriteChannels('movie', null), 'list_favorite_channels', { contentType: 'movie', playlistId: null }],
  ['listFavoriteSeries', (a) => a.listFavoriteSeries(7), 'list_favorite_series', { playlistId: 7 }],
  ['addHistory', (a) => a.addHistory(fav), 'add_history', { item: fav }],
  ['clearHistory', (a) => a.clearHistory(), 'clear_history', {}],
  ['listHistoryChannels', (a) => a.listHistoryChannels('live', 7), 'list_history_channels', { contentType: 'live', playlistId: 7 }],
  ['listHistorySeries', (a) => a.listHistorySeries(null), 'list_history_series', { playlistId: null }],
  ['listSeries', (a) => a.listSeries({ playlistId: 7, search: 'abc', limit: 200, offset: 400 }), 'list_series', { playlistId: 7, group: null, search: 'abc', limit: 200, offset: 400 }],
  ['getSeriesEpisodes', (a) => a.getSeriesEpisodes(7, 1234), 'get_series_episodes', { playlistId: 7, seriesId: 1234 }],
  ['getMovieInfo', (a) => a.getMovieInfo(7, 'http://s/movie/u/p/9.mkv'), 'get_movie_info', { playlistId: 7, channelUrl: 'http://s/movie/u/p/9.mkv' }],
  ['getChannelEpg', (a) => a.getChannelEpg(7, 'http://s/live/u/p/5.ts'), 'get_channel_epg', { playlistId: 7, channelUrl: 'http://s/live/u/p/5.ts' }],
  ['getProxy', (a) => a.getProxy(), 'get_proxy', {}],
  ['setProxy', (a) => a.setProxy(proxy), 'set_proxy', { config: proxy }],
  ['exportDiagnostics', (a) => a.exportDiagnostics('page log'), 'export_diagnostics', { frontend: 'page log' }],
];

describe('api', () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell();
  });
  afterEach(removeFakeShell);

  it('has one row per method in the table, 41 in all', () => {
    expect(TABLE.map(([method]) => method).sort()).toEqual(Object.keys(api).sort());
    expect(TABLE).toHaveLength(41);
  });

  it.each(TABLE)('%s sends %s with exactly its argument keys', async (_method, call, cmd, args) => {
    const pending = call(api);
    const posted = shell.last();
    expect(posted.type).toBe('invoke');
    expect(posted.cmd).toBe(cmd);
    expect(Object.keys(posted.args)).toEqual(Object.keys(args));
    expect(posted.args).toEqual(args);
    const reply = { any: 'reply' };
    shell.reply(posted.id, true, reply);
    await expect(pending).resolves.toBe(reply);
  });

  // An add or edit carries the id its own cancel names.
  it.each<[string, (a: Api) => Promise<unknown>, string, object]>([
    ['addM3uUrl', (a) => a.addM3uUrl('L', 'http://m/l.m3u', undefined, 'i1'), 'add_m3u_url', { name: 'L', url: 'http://m/l.m3u', onProgress: channel, importId: 'i1' }],
    ['addXtream', (a) => a.addXtream('X', 'srv', 'u', 'p', undefined, 'i2'), 'add_xtream', { name: 'X', server: 'srv', username: 'u', password: 'p', onProgress: channel, importId: 'i2' }],
    ['updatePlaylist', (a) => a.updatePlaylist(7, 'n', 'http://u', null, null, undefined, 'i3'), 'update_playlist', { id: 7, name: 'n', url: 'http://u', username: null, password: null, onProgress: channel, importId: 'i3' }],
    ['cancelAdd', (a) => a.cancelAdd('i1'), 'cancel_add', { importId: 'i1' }],
  ])('%s with an import id sends %s with it', (_method, call, cmd, args) => {
    void call(api);
    const posted = shell.last();
    expect(posted.cmd).toBe(cmd);
    expect(posted.args).toEqual(args);
  });

  it('sends the caller’s values unchanged, null included', () => {
    void api.playUrl('u', 42);
    void api.listChannels({ playlistId: 1, group: 'G', search: 's', contentType: 'movie', limit: 200, offset: 0 });
    void api.getAccountInfo(null);
    expect(shell.posted.map((m) => m.args)).toEqual([
      { url: 'u', start: 42 },
      { playlistId: 1, group: 'G', search: 's', contentType: 'movie', limit: 200, offset: 0 },
      { playlistId: null },
    ]);
  });

  it('fails with the back end’s error text untouched', async () => {
    const pending = api.refreshPlaylist(1);
    shell.reply(shell.last().id, false, '__error_empty__');
    await expect(pending).rejects.toBe('__error_empty__');
  });

  it('gives each import its own channel and hands its messages to the callback in order', async () => {
    const heard: ImportProgress[] = [];
    const adding = api.addM3uUrl('n', 'u', (p) => heard.push(p));
    void api.addM3uUrl('n', 'u');
    const [first, second] = shell.posted;
    const firstChannel = (first!.args.onProgress as { __channel__: number }).__channel__;
    const secondChannel = (second!.args.onProgress as { __channel__: number }).__channel__;
    expect(firstChannel).not.toBe(secondChannel);

    const download: ImportProgress = { stage: 'lists.stageDownload', fraction: 0.5, bytes: 262144 };
    const save: ImportProgress = { stage: 'lists.stageSave', fraction: null, bytes: 0 };
    shell.channel(secondChannel, save);
    shell.channel(firstChannel, download);
    shell.channel(firstChannel, save);
    shell.reply(first!.id, true, { id: 1 });
    await expect(adding).resolves.toEqual({ id: 1 });
    expect(heard).toEqual([download, save]);
  });

  it('passes replies through unchanged', async () => {
    const rows: ChannelRow[] = [
      { id: -4, playlist_id: 1, name: 'n', url: 'u', logo: null, group_title: null, tvg_id: null, content_type: 'live' },
    ];
    const listing = api.listFavoriteChannels('live', 1);
    shell.reply(shell.last().id, true, rows);
    await expect(listing).resolves.toBe(rows);
  });
});
