// The one client of the back end's commands: a method per command, replies and errors passed on untouched.
import type {
  AccountInfo,
  ChannelQuery,
  ChannelRow,
  ContentCounts,
  EpgEntry,
  FavoriteInput,
  ImportProgress,
  MovieInfo,
  PlayerStatus,
  PlaylistSource,
  PlaylistSummary,
  ProxyConfig,
  SeriesEpisodes,
  SeriesQuery,
  SeriesRow,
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
    invoke<null>('play_url', { url, start: start ?? null }),
  stop: () => invoke<null>('stop'),
  setVideoRect: (x: number, y: number, w: number, h: number, vh: number) =>
    invoke<null>('set_video_rect', { x, y, w, h, vh }),
  setVideoOpacity: (opacity: number) =>
    invoke<null>('set_video_opacity', { opacity }),
  setPip: (enabled: boolean) => invoke<null>('set_pip', { enabled }),
  playerStatus: () => invoke<PlayerStatus>('player_status'),
  setPause: (paused: boolean) => invoke<null>('player_set_pause', { paused }),
  setVolume: (volume: number) => invoke<null>('player_set_volume', { volume }),
  setMute: (muted: boolean) => invoke<null>('player_set_mute', { muted }),
  seek: (pos: number) => invoke<null>('player_seek', { pos }),
  setAudioTrack: (id: number) => invoke<null>('player_set_audio', { id }),
  setSubTrack: (id: number) => invoke<null>('player_set_sub', { id }),

  addM3uUrl: (name: string, url: string, onProgress?: OnProgress) =>
    invoke<PlaylistSummary>('add_m3u_url', {
      name,
      url,
      onProgress: progressChannel(onProgress),
    }),
  addXtream: (
    name: string,
    server: string,
    username: string,
    password: string,
    onProgress?: OnProgress,
  ) =>
    invoke<PlaylistSummary>('add_xtream', {
      name,
      server,
      username,
      password,
      onProgress: progressChannel(onProgress),
    }),
  cancelAdd: () => invoke<null>('cancel_add'),
  listPlaylists: () => invoke<PlaylistSummary[]>('list_playlists'),
  deletePlaylist: (id: number) => invoke<null>('delete_playlist', { id }),
  refreshPlaylist: (id: number) => invoke<null>('refresh_playlist', { id }),
  renamePlaylist: (id: number, name: string) =>
    invoke<null>('rename_playlist', { id, name }),
  getPlaylistSource: (id: number) => invoke<PlaylistSource>('get_playlist_source', { id }),
  updatePlaylist: (
    id: number,
    name: string,
    url: string,
    username: string | null,
    password: string | null,
    onProgress?: OnProgress,
  ) =>
    invoke<PlaylistSummary>('update_playlist', {
      id,
      name,
      url,
      username,
      password,
      onProgress: progressChannel(onProgress),
    }),

  getCounts: (playlistId: Id) => invoke<ContentCounts>('content_counts', { playlistId }),
  getAccountInfo: (playlistId: Id) =>
    invoke<AccountInfo>('get_account_info', { playlistId }),
  listCategories: (playlistId: Id, contentType: string) =>
    invoke<string[]>('list_categories', { playlistId, contentType }),
  listChannels: (query: ChannelQuery) =>
    invoke<ChannelRow[]>('list_channels', {
      playlistId: query.playlistId ?? null,
      group: query.group ?? null,
      search: query.search ?? null,
      contentType: query.contentType,
      limit: query.limit ?? null,
      offset: query.offset ?? null,
    }),
  favoriteKeys: (playlistId: Id) => invoke<string[]>('favorite_keys', { playlistId }),
  addFavorite: (fav: FavoriteInput) => invoke<null>('add_favorite', { fav }),
  removeFavorite: (playlistId: Id, contentType: string, itemRef: string) =>
    invoke<null>('remove_favorite', { playlistId, contentType, itemRef }),
  listFavoriteChannels: (contentType: string, playlistId: Id) =>
    invoke<ChannelRow[]>('list_favorite_channels', { contentType, playlistId }),
  listFavoriteSeries: (playlistId: Id) =>
    invoke<SeriesRow[]>('list_favorite_series', { playlistId }),
  addHistory: (item: FavoriteInput) => invoke<null>('add_history', { item }),
  clearHistory: () => invoke<null>('clear_history'),
  listHistoryChannels: (contentType: string, playlistId: Id) =>
    invoke<ChannelRow[]>('list_history_channels', { contentType, playlistId }),
  listHistorySeries: (playlistId: Id) =>
    invoke<SeriesRow[]>('list_history_series', { playlistId }),
  listSeries: (query: SeriesQuery) =>
    invoke<SeriesRow[]>('list_series', {
      playlistId: query.playlistId ?? null,
      group: query.group ?? null,
      search: query.search ?? null,
      limit: query.limit ?? null,
      offset: query.offset ?? null,
    }),
  getSeriesEpisodes: (playlistId: Id, seriesId: number) =>
    invoke<SeriesEpisodes>('get_series_episodes', { playlistId, seriesId }),
  getMovieInfo: (playlistId: Id, channelUrl: string) =>
    invoke<MovieInfo>('get_movie_info', { playlistId, channelUrl }),
  getChannelEpg: (playlistId: Id, channelUrl: string) =>
    invoke<EpgEntry[]>('get_channel_epg', { playlistId, channelUrl }),
  getProxy: () => invoke<ProxyConfig>('get_proxy'),
  setProxy: (config: ProxyConfig) => invoke<null>('set_proxy', { config }),
  exportDiagnostics: (frontend: string) => invoke<string>('export_diagnostics', { frontend }),
};

export type Api = typeof api;
