// The program's commands: each name with the argument object it takes and the reply it settles with.
// `invoke` and api.ts both read this map, so a call that disagrees with it fails the type check.
import type {
  AccountInfo,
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
  SeriesRow,
} from '../api-types';
import type { Channel } from './channel';

type NoArgs = Record<string, never>;
type Id = number | null;
type Progress = Channel<ImportProgress>;

export interface ProgramCommands {
  play_url: { args: { url: string; start: number | null }; reply: null };
  stop: { args: NoArgs; reply: null };
  set_video_rect: { args: { x: number; y: number; w: number; h: number; vh: number }; reply: null };
  set_video_opacity: { args: { opacity: number }; reply: null };
  set_pip: { args: { enabled: boolean }; reply: null };
  player_status: { args: NoArgs; reply: PlayerStatus };
  player_set_pause: { args: { paused: boolean }; reply: null };
  player_set_volume: { args: { volume: number }; reply: null };
  player_set_mute: { args: { muted: boolean }; reply: null };
  player_seek: { args: { pos: number }; reply: null };
  player_set_audio: { args: { id: number }; reply: null };
  player_set_sub: { args: { id: number }; reply: null };

  // importId: the id a cancel_add names to stop this import only (null: none).
  add_m3u_url: {
    args: { name: string; url: string; onProgress: Progress; importId?: string | null };
    reply: PlaylistSummary;
  };
  add_xtream: {
    args: {
      name: string;
      server: string;
      username: string;
      password: string;
      onProgress: Progress;
      importId?: string | null;
    };
    reply: PlaylistSummary;
  };
  // Without importId it stops every add and edit running.
  cancel_add: { args: { importId?: string }; reply: null };
  list_playlists: { args: NoArgs; reply: PlaylistSummary[] };
  delete_playlist: { args: { id: number }; reply: null };
  refresh_playlist: { args: { id: number }; reply: null };
  rename_playlist: { args: { id: number; name: string }; reply: null };
  get_playlist_source: { args: { id: number }; reply: PlaylistSource };
  update_playlist: {
    args: {
      id: number;
      name: string;
      url: string;
      username: string | null;
      password: string | null;
      onProgress: Progress;
      importId?: string | null;
    };
    reply: PlaylistSummary;
  };

  content_counts: { args: { playlistId: Id }; reply: ContentCounts };
  get_account_info: { args: { playlistId: Id }; reply: AccountInfo };
  list_categories: { args: { playlistId: Id; contentType: string }; reply: string[] };
  list_channels: {
    args: {
      playlistId: Id;
      group: string | null;
      search: string | null;
      contentType: string;
      limit: number | null;
      offset: number | null;
    };
    reply: ChannelRow[];
  };
  favorite_keys: { args: { playlistId: Id }; reply: string[] };
  add_favorite: { args: { fav: FavoriteInput }; reply: null };
  remove_favorite: { args: { playlistId: Id; contentType: string; itemRef: string }; reply: null };
  list_favorite_channels: { args: { contentType: string; playlistId: Id }; reply: ChannelRow[] };
  list_favorite_series: { args: { playlistId: Id }; reply: SeriesRow[] };
  add_history: { args: { item: FavoriteInput }; reply: null };
  clear_history: { args: NoArgs; reply: null };
  list_history_channels: { args: { contentType: string; playlistId: Id }; reply: ChannelRow[] };
  list_history_series: { args: { playlistId: Id }; reply: SeriesRow[] };
  list_series: {
    args: {
      playlistId: Id;
      group: string | null;
      search: string | null;
      limit: number | null;
      offset: number | null;
    };
    reply: SeriesRow[];
  };
  get_series_episodes: { args: { playlistId: Id; seriesId: number }; reply: SeriesEpisodes };
  get_movie_info: { args: { playlistId: Id; channelUrl: string }; reply: MovieInfo };
  get_channel_epg: { args: { playlistId: Id; channelUrl: string }; reply: EpgEntry[] };
  get_proxy: { args: NoArgs; reply: ProxyConfig };
  set_proxy: { args: { config: ProxyConfig }; reply: null };
  export_diagnostics: { args: { frontend: string }; reply: string };
}

export type ProgramCommand = keyof ProgramCommands;
export type CommandArgs<C extends ProgramCommand> = ProgramCommands[C]['args'];
export type CommandReply<C extends ProgramCommand> = ProgramCommands[C]['reply'];

// The argument object may be left out only where the command takes none.
export type CommandArgList<C extends ProgramCommand> =
  Record<string, never> extends CommandArgs<C> ? [args?: CommandArgs<C>] : [args: CommandArgs<C>];
