// What plays and how the video shows: every action that starts, switches, retries or stops playback.
//
// playStatus: idle -> loading (playChannel, playEpisode, retry, startHomePreview) -> playing (play_url
// settled) or error (play_url failed: the player is stopped and videoError set; idle for the home
// preview); any -> idle (stop).
// Each start raises playNonce; the outcome of a play is written only while its nonce is still the
// latest and the state still "loading", so a late reply never changes a newer play or a stop.
import type { StateCreator } from 'zustand';
import { api } from '../api';
import type { ChannelRow, EpisodeEntry } from '../api-types';
import { favoriteFromChannel, favoriteFromSeries } from '../library/favorites';
import { hiddenGroupsFor, isHiddenGroup } from '../library/hidden-groups';
import {
  clearResumePosition,
  getResumePosition,
  markWatched,
  readLastLive,
  saveResumePosition,
  saveSeriesProgress,
  storeLastLive,
  type LastLiveChannel,
} from '../prefs';
import { inBackground } from '../background';
import type { AppState } from '../store';
import { destroyPipWindow, leavePipWindow } from './pip-window';
import { applyStoredAudio } from './stored-audio';
import { applyStreamFormat } from './stream-format';
import { NOT_PLAYABLE_TEXT } from './watchdog';

// A stored position above this offers the resume prompt.
export const RESUME_PROMPT_MIN_S = 30;
// A retry resumes from a stored position above this.
export const RETRY_RESUME_MIN_S = 5;
// At this share of the duration an item counts as watched.
export const WATCHED_FRACTION = 0.95;
export const HOME_PREVIEW_OPACITY = 0.4;

export type VideoMode = 'off' | 'preview' | 'fullscreen' | 'home' | 'pip';
export type PlayStatus = 'idle' | 'loading' | 'playing' | 'error';

export interface NowPlaying {
  name: string;
  subtitle: string | null;
}

export type PendingPlay =
  | { isEpisode: false; url: string; resume: number; ch: ChannelRow }
  | { isEpisode: true; url: string; resume: number; ep: EpisodeEntry; seriesName: string };

export interface PlaybackSlice {
  current: NowPlaying | null;
  currentChannelId: number | null;
  currentUrl: string | null;
  currentIsLive: boolean;
  currentEpisodeId: string | null;
  currentSeriesName: string | null;
  currentSeriesId: number | null;
  watchProgressNonce: number;
  playStatus: PlayStatus;
  videoError: string | null;
  resumePrompt: number | null;
  pendingPlay: PendingPlay | null;
  playNonce: number;
  // Raised by every stop. With playNonce it tells whether a stop or a play came between the
  // sending of a status read and its answer.
  stopNonce: number;
  videoMode: VideoMode;
  lastLiveChannel: LastLiveChannel | null;

  setVideoMode: (mode: VideoMode) => void;
  startHomePreview: () => Promise<void>;
  stopHomePreview: () => void;
  goToLastLive: () => Promise<void>;
  playChannel: (row: ChannelRow, start?: number) => Promise<void>;
  playEpisode: (seriesName: string, ep: EpisodeEntry, start?: number) => Promise<void>;
  finishCurrentEpisode: () => void;
  playNextEpisode: () => boolean;
  resolveResume: (choice: 'resume' | 'restart') => void;
  retry: () => Promise<void>;
  setVideoError: (text: string | null) => void;
  stop: () => Promise<void>;
}

const ignore = () => undefined;

// The fields of an item that is neither a channel nor an episode any more.
const NOTHING_PLAYING = {
  current: null,
  currentChannelId: null,
  currentUrl: null,
  currentIsLive: false,
  currentEpisodeId: null,
  currentSeriesName: null,
  currentSeriesId: null,
} as const;

// The fields every play start sets.
const STARTING = {
  resumePrompt: null,
  pendingPlay: null,
  playStatus: 'loading',
  videoError: null,
  playerStatus: null,
} as const;

export const createPlaybackSlice: StateCreator<AppState, [], [], PlaybackSlice> = (set, get) => {
  const isCurrentPlay = (nonce: number) => {
    const s = get();
    return s.playNonce === nonce && s.playStatus === 'loading';
  };

  // Sends play_url for the play with this nonce and writes its outcome while it is still current.
  const load = async (nonce: number, url: string, start: number) => {
    try {
      await api.playUrl(url, start);
    } catch {
      if (isCurrentPlay(nonce)) await refused(nonce);
      return;
    }
    if (!isCurrentPlay(nonce)) return;
    applyStoredAudio();
    set({ playStatus: 'playing' });
  };

  // The player refuses a load before it lets go of what it plays: that is stopped here (its video
  // window hidden), and the failure shows where the video would be, in the window "main".
  // current and currentUrl stay, so that retry plays the same address again.
  const refused = async (nonce: number) => {
    set({ playStatus: 'error', videoError: NOT_PLAYABLE_TEXT, stopNonce: get().stopNonce + 1 });
    await api.stop().catch(ignore);
    if (get().playNonce === nonce && get().videoMode === 'pip') await get().exitPip();
  };

  // Saves the position of the movie or episode being left. Watched at 95 % or more.
  const saveLeftProgress = (onStop: boolean) => {
    const { playerStatus, currentIsLive, currentUrl } = get();
    if (!playerStatus || currentIsLive || currentUrl === null) return;
    const duration = playerStatus.duration ?? 0;
    const position = playerStatus.time_pos ?? 0;
    if (!(duration > 1)) return;
    if (position >= WATCHED_FRACTION * duration) {
      clearResumePosition(currentUrl);
      if (onStop) {
        markWatched(currentUrl);
        get().finishCurrentEpisode();
      }
    } else {
      saveResumePosition(currentUrl, position, duration);
    }
  };

  // History entries are written first, then the open history list is read again.
  const addToHistory = (input: Parameters<typeof api.addHistory>[0]) => {
    void api
      .addHistory(input)
      .catch(ignore)
      .then(() => {
        if (get().listMode === 'history') inBackground(get().reloadList());
      });
  };

  return {
    ...NOTHING_PLAYING,
    watchProgressNonce: 0,
    playStatus: 'idle',
    videoError: null,
    resumePrompt: null,
    pendingPlay: null,
    playNonce: 0,
    stopNonce: 0,
    videoMode: 'off',
    lastLiveChannel: readLastLive(),

    setVideoMode: (mode) => set({ videoMode: mode }),

    startHomePreview: async () => {

      const s = get();
      const live = s.lastLiveChannel;
      if (!live || live.playlistId !== s.selectedPlaylistId) return;
      if (isHiddenGroup(live.groupTitle, hiddenGroupsFor(s, 'live'))) return;
      if (s.videoMode === 'home' && s.currentUrl === live.url) return;
      if (
        s.currentUrl === live.url &&
        s.currentIsLive &&
        (s.videoMode === 'preview' || s.videoMode === 'fullscreen')
      ) {
        set({ videoMode: 'home' });
        try {
          await api.setMute(true);
          await api.setVideoOpacity(HOME_PREVIEW_OPACITY);
        } catch {
          // the preview stays as it is
        }
        return;
      }
      saveLeftProgress(false);
      const nonce = s.playNonce + 1;
      set({
        ...NOTHING_PLAYING,
        ...STARTING,
        videoMode: 'home',
        current: { name: live.name, subtitle: null },
        currentUrl: live.url,
        currentIsLive: true,
        playNonce: nonce,
      });
      try {
        await api.stop();
        await api.playUrl(live.url, 0);
        await api.setMute(true);
        await api.setVideoOpacity(HOME_PREVIEW_OPACITY);
        if (isCurrentPlay(nonce)) set({ playStatus: 'playing' });
      } catch {
        if (isCurrentPlay(nonce)) set({ playStatus: 'idle' });
      }
    },

    stopHomePreview: () => {
      if (get().videoMode === 'home') inBackground(get().stop());
    },

    goToLastLive: async () => {
      set({
        activeNav: 'guide',
        contentType: 'live',
        videoMode: 'preview',
        selectedCategory: null,
        openedSeries: null,
        seasons: [],
        listMode: 'all',
      });
      inBackground(get().reloadCategories());
      await get().reloadList();
      const s = get();
      const live = s.lastLiveChannel;
      const foreign = live !== null && live.playlistId !== s.selectedPlaylistId;
      if (!live || foreign || isHiddenGroup(live.groupTitle, hiddenGroupsFor(s, 'live'))) {
        await get().stop();
        return;
      }
      const row = s.channels.find((channel) => channel.url === live.url);
      if (row) {
        if (row.group_title) {
          set({ selectedCategory: row.group_title });
          await get().reloadList();
        }
        get().selectChannel(row);
        return;
      }
      get().selectChannel({
        id: live.id,
        playlist_id: live.playlistId,
        name: live.name,
        url: live.url,
        logo: live.logo,
        group_title: live.groupTitle,
        tvg_id: null,
        content_type: 'live',
      });
    },

    playChannel: async (row, start) => {
      const s = get();
      const isLive = row.content_type === 'live';
      const playlist = s.playlists.find((p) => p.id === row.playlist_id);
      const url =
        isLive && playlist?.kind === 'xtream' && s.streamFormat !== 'default'
          ? applyStreamFormat(row.url, s.streamFormat)
          : row.url;
      if (start === undefined && row.content_type === 'movie') {
        const resume = getResumePosition(url);
        if (resume > RESUME_PROMPT_MIN_S) {
          set({ pendingPlay: { isEpisode: false, url, resume, ch: row }, resumePrompt: resume });
          return;
        }
      }
      const staysInPip = s.videoMode === 'pip' && isLive;
      if (s.videoMode === 'pip' && !isLive) await leavePipWindow();
      const nonce = get().playNonce + 1;
      set({
        ...STARTING,
        current: { name: row.name, subtitle: row.group_title },
        currentChannelId: row.id,
        currentUrl: url,
        currentIsLive: isLive,
        currentEpisodeId: null,
        currentSeriesName: null,
        currentSeriesId: null,
        playNonce: nonce,
        videoMode: staysInPip ? 'pip' : isLive ? 'preview' : 'fullscreen',
      });
      if (row.content_type === 'movie') addToHistory(favoriteFromChannel(row));
      if (isLive) {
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
          // a refused write does not stop the play
        }
        set({ lastLiveChannel: record });
      }
      api.setVideoOpacity(1).catch(ignore);
      await load(nonce, url, start ?? 0);
    },

    playEpisode: async (seriesName, ep, start) => {
      if (start === undefined) {
        const resume = getResumePosition(ep.url);
        if (resume > RESUME_PROMPT_MIN_S) {
          set({
            pendingPlay: { isEpisode: true, url: ep.url, resume, ep, seriesName },
            resumePrompt: resume,
          });
          return;
        }
      }
      const s = get();
      if (s.openedSeries) addToHistory(favoriteFromSeries(s.openedSeries));
      const seriesId = s.openedSeries?.series_id ?? s.currentSeriesId;
      if (seriesId !== null) saveSeriesProgress(seriesId, ep.id, false);
      if (s.videoMode === 'pip') await leavePipWindow();
      const nonce = get().playNonce + 1;
      set({
        ...STARTING,
        current: { name: ep.title, subtitle: seriesName },
        currentChannelId: null,
        currentUrl: ep.url,
        currentIsLive: false,
        currentEpisodeId: ep.id,
        currentSeriesName: seriesName,
        currentSeriesId: seriesId,
        watchProgressNonce: get().watchProgressNonce + 1,
        playNonce: nonce,
        videoMode: 'fullscreen',
      });
      api.setVideoOpacity(1).catch(ignore);
      await load(nonce, ep.url, start ?? 0);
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
      const episodes = seasons.flatMap((season) => season.episodes);
      const index = episodes.findIndex((ep) => ep.id === currentEpisodeId);
      const next = index < 0 ? undefined : episodes[index + 1];
      if (!next) return false;
      inBackground(get().playEpisode(currentSeriesName ?? '', next, 0));
      return true;
    },

    resolveResume: (choice) => {
      const pending = get().pendingPlay;
      if (!pending) return;
      const start = choice === 'resume' ? pending.resume : 0;
      if (choice === 'restart') clearResumePosition(pending.url);
      set({ pendingPlay: null, resumePrompt: null });
      if (pending.isEpisode) inBackground(get().playEpisode(pending.seriesName, pending.ep, start));
      else inBackground(get().playChannel(pending.ch, start));
    },

    retry: async () => {
      const { currentUrl, currentIsLive, playNonce } = get();
      if (currentUrl === null) return;
      const stored = currentIsLive ? 0 : getResumePosition(currentUrl);
      const nonce = playNonce + 1;
      set({ playStatus: 'loading', videoError: null, playerStatus: null, playNonce: nonce });
      await load(nonce, currentUrl, stored > RETRY_RESUME_MIN_S ? stored : 0);
    },

    setVideoError: (text) => set({ videoError: text }),

    stop: async () => {
      const wasPip = get().videoMode === 'pip';
      saveLeftProgress(true);
      set({
        ...NOTHING_PLAYING,
        playStatus: 'idle',
        videoMode: 'off',
        playerStatus: null,
        videoError: null,
        resumePrompt: null,
        pendingPlay: null,
        tracksPanel: false,
        watchProgressNonce: get().watchProgressNonce + 1,
        stopNonce: get().stopNonce + 1,
      });
      await api.stop().catch(ignore);
      if (wasPip) await destroyPipWindow();
    },
  };
};
