// The back end's records as the page receives and sends them (snake_case keys, as the back end writes them).

export type ContentKind = 'live' | 'movie' | 'series';
export type PlaylistKind = 'm3u_url' | 'xtream';

export interface PlaylistSummary {
  id: number;
  name: string;
  kind: PlaylistKind;
  channel_count: number;
  username: string | null;
}

export interface ChannelRow {
  id: number;
  playlist_id: number;
  name: string;
  url: string;
  logo: string | null;
  group_title: string | null;
  tvg_id: string | null;
  content_type: string;
}

export interface SeriesRow {
  id: number;
  playlist_id: number;
  series_id: number;
  name: string;
  cover: string | null;
  group_title: string | null;
}

export interface FavoriteInput {
  playlist_id: number;
  content_type: string;
  ref: string;
  name: string;
  logo: string | null;
  url: string | null;
  group_title: string | null;
  series_id: number | null;
  cover: string | null;
}

export interface PlaylistSource {
  kind: string;
  url: string;
  username: string;
  password: string;
}

export interface ContentCounts {
  live: number;
  movie: number;
  series: number;
  playlists: number;
}

export interface TrackInfo {
  id: number;
  kind: 'audio' | 'sub';
  title: string | null;
  lang: string | null;
  selected: boolean;
}

export interface PlayerStatus {
  active: boolean;
  paused: boolean;
  buffering: boolean;
  time_pos: number | null;
  duration: number | null;
  seekable: boolean;
  volume: number | null;
  muted: boolean;
  audio_tracks: TrackInfo[];
  sub_tracks: TrackInfo[];
}

export type ImportStage =
  | 'lists.stageDownload'
  | 'lists.stageLive'
  | 'lists.stageMovies'
  | 'lists.stageSeries'
  | 'lists.stageSave';

export interface ImportProgress {
  // The known stages are named for readers; the back end may send others.
  // eslint-disable-next-line @typescript-eslint/no-redundant-type-constituents
  stage: ImportStage | string;
  fraction: number | null;
  bytes: number;
}

export interface AccountInfo {
  status: string;
  exp_date: number | null;
  is_trial: boolean;
}

export interface MovieInfo {
  plot: string;
  cast: string;
  director: string;
  genre: string;
  release_date: string;
  duration: string;
  rating: string;
  backdrop: string;
}

export interface EpisodeEntry {
  id: string;
  title: string;
  episode_num: number;
  url: string;
  image: string | null;
  plot: string;
  duration: string;
}

export interface SeasonEntry {
  season: number;
  episodes: EpisodeEntry[];
}

export interface SeriesEpisodes {
  info: MovieInfo;
  seasons: SeasonEntry[];
}

export interface EpgEntry {
  title: string;
  description: string;
  start: number;
  end: number;
  now: boolean;
}

export interface ProxyConfig {
  enabled: boolean;
  scheme: string;
  host: string;
  port: number;
  username: string | null;
  password: string | null;
}

// The members of `listChannels`; absent ones are sent as null.
export interface ChannelQuery {
  contentType: string;
  playlistId?: number | null;
  group?: string | null;
  search?: string | null;
  limit?: number | null;
  offset?: number | null;
}

export type SeriesQuery = Omit<ChannelQuery, 'contentType'>;
