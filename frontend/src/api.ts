// The one client of the back end's commands: a method per command, replies and errors passed on untouched.
import type {
  ChannelQuery,
  FavoriteInput,
  ImportProgress,
  ProxyConfig,
  SeriesQuery,
} from './api-types';
import { Channel, invoke } from './shell';

type Id = number | null;
type OnProgress = (progress: ImportProgress) => void;

// Every import call gets its own channel; without a callback its messages are dropped.
function progressChannel(onProgress?: OnProgress): Channel<ImportProgress> {
  return new Channel<ImportProgress>(onProgress);
}

export const api = {
  playUrl: (url: string, start?: number | null) =>
    invoke('play_url', { url, start: start ?? null }),
  stop: () => invoke('stop'),
  setVideoRect: (x: number, y: number, w: number, h: number, vh: number) =>
    invoke('set_video_rect', { x, y, w, h, vh }),
  setVideoOpacity: (opacity: number) =>
    invoke('set_video_opacity', { opacity }),
  setPip: (enabled: boolean) => invoke('set_pip', { enabled }),
  playerStatus: () => invoke('player_status'),
  setPause: (paused: boolean) => invoke('player_set_pause', { paused }),
  setVolume: (volume: number) => invoke('player_set_volume', { volume }),
  setMute: (muted: boolean) => invoke('player_set_mute', { muted }),
  seek: (pos: number) => invoke('player_seek', { pos }),
  setAudioTrack: (id: number) => invoke('player_set_audio', { id }),
  setSubTrack: (id: number) => invoke('player_set_sub', { id }),

  // importId names the import for cancelAdd(importId), which then stops that one only.
  addM3uUrl: (name: string, url: string, onProgress?: OnProgress, importId?: string) =>
    invoke('add_m3u_url', {
      name,
      url,
      onProgress: progressChannel(onProgress),
      importId: importId ?? null,
    }),
  addXtream: (
    name: string,
    server: string,
    username: string,
    password: string,
    onProgress?: OnProgress,
    importId?: string,
  ) =>
    invoke('add_xtream', {
      name,
      server,
      username,
      password,
      onProgress: progressChannel(onProgress),
      importId: importId ?? null,
    }),
  // Without an id, every add and edit running is stopped.
  cancelAdd: (importId?: string) =>
    invoke('cancel_add', importId === undefined ? {} : { importId }),
  listPlaylists: () => invoke('list_playlists'),
  deletePlaylist: (id: number) => invoke('delete_playlist', { id }),
  refreshPlaylist: (id: number) => invoke('refresh_playlist', { id }),
  renamePlaylist: (id: number, name: string) =>
    invoke('rename_playlist', { id, name }),
  getPlaylistSource: (id: number) => invoke('get_playlist_source', { id }),
  updatePlaylist: (
    id: number,
    name: string,
    url: string,
    username: string | null,
    password: string | null,
    onProgress?: OnProgress,
    importId?: string,
  ) =>
    invoke('update_playlist', {
      id,
      name,
      url,
      username,
      password,
      onProgress: progressChannel(onProgress),
      importId: importId ?? null,
    }),

  getCounts: (playlistId: Id) => invoke('content_counts', { playlistId }),
  getAccountInfo: (playlistId: Id) =>
    invoke('get_account_info', { playlistId }),
  listCategories: (playlistId: Id, contentType: string) =>
    invoke('list_categories', { playlistId, contentType }),
  listChannels: (query: ChannelQuery) =>
    invoke('list_channels', {
      playlistId: query.playlistId ?? null,
      group: query.group ?? null,
      search: query.search ?? null,
      contentType: query.contentType,
      limit: query.limit ?? null,
      offset: query.offset ?? null,
    }),
  favoriteKeys: (playlistId: Id) => invoke('favorite_keys', { playlistId }),
  addFavorite: (fav: FavoriteInput) => invoke('add_favorite', { fav }),
  removeFavorite: (playlistId: Id, contentType: string, itemRef: string) =>
    invoke('remove_favorite', { playlistId, contentType, itemRef }),
  listFavoriteChannels: (contentType: string, playlistId: Id) =>
    invoke('list_favorite_channels', { contentType, playlistId }),
  listFavoriteSeries: (playlistId: Id) =>
    invoke('list_favorite_series', { playlistId }),
  addHistory: (item: FavoriteInput) => invoke('add_history', { item }),
  clearHistory: () => invoke('clear_history'),
  listHistoryChannels: (contentType: string, playlistId: Id) =>
    invoke('list_history_channels', { contentType, playlistId }),
  listHistorySeries: (playlistId: Id) =>
    invoke('list_history_series', { playlistId }),
  listSeries: (query: SeriesQuery) =>
    invoke('list_series', {
      playlistId: query.playlistId ?? null,
      group: query.group ?? null,
      search: query.search ?? null,
      limit: query.limit ?? null,
      offset: query.offset ?? null,
    }),
  getSeriesEpisodes: (playlistId: Id, seriesId: number) =>
    invoke('get_series_episodes', { playlistId, seriesId }),
  getMovieInfo: (playlistId: Id, channelUrl: string) =>
    invoke('get_movie_info', { playlistId, channelUrl }),
  getChannelEpg: (playlistId: Id, channelUrl: string) =>
    invoke('get_channel_epg', { playlistId, channelUrl }),
  getProxy: () => invoke('get_proxy'),
  setProxy: (config: ProxyConfig) => invoke('set_proxy', { config }),
  exportDiagnostics: (frontend: string) => invoke('export_diagnostics', { frontend }),
};

export type Api = typeof api;
