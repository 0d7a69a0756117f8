// What plays and how the video shows: the channel, movie and episode plays, a series' episodes,
// the home preview and the status the player reported, all started and stopped through the engine;
// their positions and the prompt are resume's.
import { api } from '../api';
import type { ChannelRow, EpisodeEntry, PlayerStatus } from '../api-types';
import { favoriteFromChannel, favoriteFromSeries } from '../library/favorites';
import { clearLastLive, readLastLive, saveSeriesProgress, storeLastLive, type LastLiveChannel } from '../prefs';
import { inBackground } from '../background';
import { ownSlice } from '../slice';
import type { AppState } from '../store';
import { homePreviewActions } from './home-preview';
import { leavePipWindow } from './pip-window';
import { createPlayEngine, NOTHING_PLAYING } from './play-engine';
import { nextEpisode } from './progress';
import { applyStreamFormat } from './stream-format';

export type VideoMode = 'off' | 'preview' | 'fullscreen' | 'home' | 'pip';
export type PlayStatus = 'idle' | 'loading' | 'playing' | 'error';

export interface NowPlaying {
  name: string;
  subtitle: string | null;
}

export interface PlaybackSlice {
  current: NowPlaying | null;
  currentChannelId: number | null;
  currentUrl: string | null;
  currentIsLive: boolean;
  currentEpisodeId: string | null;
  currentSeriesName: string | null;
  currentSeriesId: number | null;
  // The playlist of the item playing.
  currentPlaylistId: number | null;
  watchProgressNonce: number;
  playStatus: PlayStatus;
  videoError: string | null;
  playNonce: number;
  // Raised by every stop, and by a play the player refused. With playNonce it tells whether a stop
  // or a play came between the sending of a status read and its answer.
  stopNonce: number;
  videoMode: VideoMode;
  lastLiveChannel: LastLiveChannel | null;
  // The last status the player reported or was read, or that the controls set before it confirms.
  playerStatus: PlayerStatus | null;

  setVideoMode: (mode: VideoMode) => void;
  startHomePreview: () => Promise<void>;
  stopHomePreview: () => void;
  playChannel: (row: ChannelRow, start?: number) => Promise<void>;
  playEpisode: (seriesName: string, ep: EpisodeEntry, start?: number) => Promise<void>;
  finishCurrentEpisode: () => void;
  playNextEpisode: () => boolean;
  // Sends play_url for the live stream playing again, keeping its play; a failure is ignored.
  reconnect: () => void;
  retry: () => Promise<void>;
  setVideoError: (text: string | null) => void;
  // The controls' own status, shown before the player confirms it.
  setPlayerStatus: (status: PlayerStatus | null) => void;
  refreshPlayerStatus: () => Promise<void>;
  // A "player-status" event: true when it was stored (see the engine's rule).
  takeStatusEvent: (status: PlayerStatus) => boolean;
  // The selected playlist changed, or with an id that playlist was deleted: its last live channel
  // no longer applies (with an id, only a record of that playlist is forgotten).
  forgetLastLive: (ofPlaylist?: number) => void;
  // An edit of the playlist gave its streams new addresses: its last live channel takes its new
  // one, or is forgotten for null.
  moveLastLive: (ofPlaylist: number, addressAfter: (url: string) => string | null) => void;
  // Ends the play, and the resume prompt, of an item of the playlist as stop does; without
  // saveProgress the position being left is not stored (the playlist's addresses are going).
  stopPlaylist: (playlistId: number, saveProgress: boolean) => Promise<void>;
  stop: () => Promise<void>;
}

const ignore = () => undefined;

export const createPlaybackSlice = ownSlice<AppState, PlaybackSlice>((set, get) => {
  const engine = createPlayEngine(set, get);

  // History entries are written first, then the open history list is read again.
  const addToHistory = (input: Parameters<typeof api.addHistory>[0]) => {
    void api
      .addHistory(input)
      .catch(ignore)
      .then(() => {
        if (get().listMode === 'history') inBackground(get().reloadList());
      });
  };

  // Remembered as listed, before any rewrite of the address; a refused write does not stop the play.
  const rememberLive = (row: ChannelRow) => {
    const record: LastLiveChannel = {
      id: row.id,
      playlistId: row.playlist_id,
      url: row.url,
      name: row.name,
      logo: row.logo,
      groupTitle: row.group_title,
    };
    try {
      storeLastLive(record);
    } catch {
      // the play goes on
    }
    set({ lastLiveChannel: record });
  };

  return {
    ...NOTHING_PLAYING,
    watchProgressNonce: 0,
    playStatus: 'idle',
    videoError: null,
    playNonce: 0,
    stopNonce: 0,
    videoMode: 'off',
    lastLiveChannel: readLastLive(),
    playerStatus: null,

    setVideoMode: (mode) => set({ videoMode: mode }),

    ...homePreviewActions(engine, set, get),

    playChannel: async (row, start) => {
      const s = get();
      const isLive = row.content_type === 'live';
      const playlist = s.playlists.find((p) => p.id === row.playlist_id);
      const url =
        isLive && playlist?.kind === 'xtream' && s.streamFormat !== 'default'
          ? applyStreamFormat(row.url, s.streamFormat)
          : row.url;
      if (start === undefined && row.content_type === 'movie') {
        if (get().offerResume({ isEpisode: false, url, ch: row })) return;
      }
      const staysInPip = s.videoMode === 'pip' && isLive;
      if (s.videoMode === 'pip' && !isLive) await leavePipWindow();
      const nonce = engine.begin({
        current: { name: row.name, subtitle: row.group_title },
        currentChannelId: row.id,
        currentUrl: url,
        currentIsLive: isLive,
        currentEpisodeId: null,
        currentSeriesName: null,
        currentSeriesId: null,
        currentPlaylistId: row.playlist_id,
        videoMode: staysInPip ? 'pip' : isLive ? 'preview' : 'fullscreen',
      });
      if (row.content_type === 'movie') addToHistory(favoriteFromChannel(row));
      if (isLive) rememberLive(row);
      api.setVideoOpacity(1).catch(ignore);
      await engine.load(nonce, url, start ?? 0);
    },

    playEpisode: async (seriesName, ep, start) => {
      const playlistId = get().openedSeries?.playlist_id ?? get().currentPlaylistId;
      if (start === undefined && get().offerResume({ isEpisode: true, url: ep.url, ep, seriesName, playlistId })) {
        return;
      }
      const s = get();
      if (s.openedSeries) addToHistory(favoriteFromSeries(s.openedSeries));
      const seriesId = s.openedSeries?.series_id ?? s.currentSeriesId;
      if (seriesId !== null) saveSeriesProgress(seriesId, ep.id, false);
      if (s.videoMode === 'pip') await leavePipWindow();
      const nonce = engine.begin({
        current: { name: ep.title, subtitle: seriesName },
        currentChannelId: null,
        currentUrl: ep.url,
        currentIsLive: false,
        currentEpisodeId: ep.id,
        currentSeriesName: seriesName,
        currentSeriesId: seriesId,
        currentPlaylistId: playlistId,
        watchProgressNonce: get().watchProgressNonce + 1,
        videoMode: 'fullscreen',
      });
      api.setVideoOpacity(1).catch(ignore);
      await engine.load(nonce, ep.url, start ?? 0);
    },

    finishCurrentEpisode: () => {
      const { currentSeriesId, currentEpisodeId, watchProgressNonce } = get();
      if (currentSeriesId === null || currentEpisodeId === null) return;
      saveSeriesProgress(currentSeriesId, currentEpisodeId, true);
      set({ watchProgressNonce: watchProgressNonce + 1 });
    },

    playNextEpisode: () => {
      const { currentEpisodeId, currentSeriesName, seasons } = get();
      if (currentEpisodeId === null) return false;
      const next = nextEpisode(seasons, currentEpisodeId);
      if (!next) return false;
      inBackground(get().playEpisode(currentSeriesName ?? '', next, 0));
      return true;
    },

    reconnect: engine.reconnect,
    retry: engine.retry,
    setVideoError: engine.setVideoError,
    setPlayerStatus: (status) => set({ playerStatus: status }),
    refreshPlayerStatus: engine.refreshPlayerStatus,
    takeStatusEvent: engine.takeStatusEvent,

    forgetLastLive: (ofPlaylist) => {
      const forgets = (live: LastLiveChannel | null) => ofPlaylist === undefined || live?.playlistId === ofPlaylist;
      if (forgets(readLastLive())) clearLastLive();
      if (forgets(get().lastLiveChannel)) set({ lastLiveChannel: null });
    },

    moveLastLive: (ofPlaylist, addressAfter) => {
      const moved = (live: LastLiveChannel): LastLiveChannel | null => {
        const url = addressAfter(live.url);
        return url === null ? null : { ...live, url };
      };
      const stored = readLastLive();
      if (stored?.playlistId === ofPlaylist) {
        const record = moved(stored);
        try {
          if (record) storeLastLive(record);
          else clearLastLive();
        } catch {
          // a record that cannot be rewritten goes
          clearLastLive();
        }
      }
      const held = get().lastLiveChannel;
      if (held?.playlistId === ofPlaylist) set({ lastLiveChannel: moved(held) });
    },

    stopPlaylist: async (playlistId, saveProgress) => {
      if (get().currentPlaylistId === playlistId) await engine.stop(saveProgress);
      else get().dropResumeOf(playlistId);
    },

    stop: () => engine.stop(),
  };
});
