// The one way a play starts, reconnects, retries and stops: the only sender of play_url, and the
// one writer of playStatus, videoError and the nonces.
//
// playStatus, each move with the guard its answer passes:
//   any     → loading: begin (a play of a channel, a movie, an episode or the home preview; the
//                      prompt is dropped) or retry: playNonce + 1, videoError and playerStatus null.
//   loading → playing: load's play_url answered (then the stored volume and mute are sent), or the
//                      home preview's stop, play_url, mute and dimming answered; while playNonce is
//                      still that play's and the state still "loading".
//   loading → error:   load's play_url refused, under the same guard: videoError the not-playable
//                      text, stopNonce + 1, stop sent; in "pip" the window "pip" is left, unless a
//                      newer live play stands there, which gets the video back (set_pip true).
//   loading → idle:    a command of the home preview failed, under the same guard.
//   any     → idle:    stop: the position left is saved (unless told not), nothing plays, mode
//                      "off", the prompt dropped, stopNonce + 1, stop sent, then the window "pip"
//                      destroyed if it was on.
// A reply that fails a guard changes nothing: a late reply never touches a newer play or a stop.
// In every state the watchdog's verdict (setVideoError) sets videoError alone, and a reconnect
// sends play_url again for the live stream, changing nothing.
//
// The player's statuses, each with its guard:
//   player_status answered (refreshPlayerStatus) → playerStatus: when no play or stop came between
//     its sending and its answer, and the mode is not "off".
//   "player-status" event (takeStatusEvent)      → playerStatus, and the watchdog judges it: once an
//     answer of play_url, stop or player_status sent since the latest play or stop has come, and
//     while the mode is not "off"; before that the event is dropped.
// The statuses carry nothing that tells the plays apart. The back end answers the page's commands
// and sends its events in one ordered queue, and takes the commands in the order they were sent:
// an event that arrives before the answer of the first command sent since the latest play or stop
// was made before the back end took that play or stop.
import { api } from '../api';
import type { PlayerStatus } from '../api-types';
import type { FieldsOf, OwnSet } from '../slice';
import type { AppState } from '../store';
import type { PlaybackSlice, VideoMode } from './playback-slice';
import { destroyPipWindow } from './pip-window';
import { retryStart, saveLeftProgress } from './resume';
import { applyStoredAudio } from './stored-audio';
import { NOT_PLAYABLE_TEXT } from './playback-text';

export const HOME_PREVIEW_OPACITY = 0.4;

const ignore = () => undefined;

// The fields of an item that is neither a channel nor an episode any more.
export const NOTHING_PLAYING = {
  current: null,
  currentChannelId: null,
  currentUrl: null,
  currentIsLive: false,
  currentEpisodeId: null,
  currentSeriesName: null,
  currentSeriesId: null,
  currentPlaylistId: null,
} as const;

// What a new play sets beside its own fields.
const STARTING = { playStatus: 'loading', videoError: null, playerStatus: null } as const;

export type PlayFields = Partial<Omit<FieldsOf<PlaybackSlice>, 'playNonce' | 'playStatus' | 'stopNonce'>>;

// What the window "main" shows where a play's video goes, in the preview of the channel given or
// in fullscreen: the play's failure, with retry and close, over all else; a cover while the video
// loads; else the video with its controls. A play in another mode shows nothing there: a failure
// in "pip" shows once the video is back in the window "main".
export type PlayView = { kind: 'none' } | { kind: 'failed'; text: string } | { kind: 'loading' } | { kind: 'video' };

export interface PlayViewInput {
  videoMode: VideoMode;
  videoError: string | null;
  currentChannelId: number | null;
  // The video still loads (isVideoLoading).
  loading: boolean;
}

export function playView(s: PlayViewInput, mode: 'preview' | 'fullscreen', channelId?: number): PlayView {
  if (s.videoMode !== mode || (mode === 'preview' && s.currentChannelId !== channelId)) return { kind: 'none' };
  if (s.videoError) return { kind: 'failed', text: s.videoError };
  return { kind: s.loading ? 'loading' : 'video' };
}

export interface PlayEngine {
  // A new play with these fields: the prompt is dropped and the nonce raised; gives that nonce.
  begin: (fields: PlayFields) => number;
  // play_url for that play, then the stored volume and mute; "playing", or "error" on a failure,
  // which stops what was playing and shows the not-playable text.
  load: (nonce: number, url: string, start: number) => Promise<void>;
  // The home preview's play: stop, play_url from 0, muted and dimmed; "playing", or "idle" on a
  // failure. The stored audio state is left for the next play of the window.
  loadPreview: (nonce: number, url: string) => Promise<void>;
  // The channel already playing becomes the home preview: muted and dimmed, a failure ends it.
  dimForHome: () => Promise<void>;
  reconnect: () => void;
  retry: () => Promise<void>;
  // The watchdog's verdict on the play, a failure text or null; the engine's own failure is the
  // refusal of a play (load).
  setVideoError: (text: string | null) => void;
  // Without savePosition the position being left is not stored.
  stop: (savePosition?: boolean) => Promise<void>;
  // Reads player_status once; a failure leaves the stored status as it was, and so does a reply
  // that comes after a stop or a play began (a status of another play), or while nothing plays
  // (mode "off"). Ends when the reply has been handled; never fails.
  refreshPlayerStatus: () => Promise<void>;
  // A "player-status" event: stored, and true, unless it may be of a play or stop before the
  // latest one, or nothing plays (mode "off").
  takeStatusEvent: (status: PlayerStatus) => boolean;
}

export function createPlayEngine(set: OwnSet<PlaybackSlice>, get: () => AppState): PlayEngine {
  const isCurrentPlay = (nonce: number) => {
    const s = get();
    return s.playNonce === nonce && s.playStatus === 'loading';
  };

  // The play and the stop as they stand now, and as they stood at the last answer that lets the
  // player's events in.
  const marks = () => ({ play: get().playNonce, stop: get().stopNonce });
  type Marks = ReturnType<typeof marks>;
  const stillAt = (sent: Marks) => {
    const now = marks();
    return now.play === sent.play && now.stop === sent.stop;
  };
  // Both nonces start at 0, before any play.
  let heard: Marks = { play: 0, stop: 0 };
  const answered = (sent: Marks) => {
    if (stillAt(sent)) heard = sent;
  };
  // Sends a command of the player; its answer, a failure included, lets the events in again.
  const ordered = <T>(send: () => Promise<T>): Promise<T> => {
    const sent = marks();
    return send().finally(() => answered(sent));
  };

  const raise = (fields: PlayFields) => {
    const nonce = get().playNonce + 1;
    set({ ...STARTING, ...fields, playNonce: nonce });
    return nonce;
  };

  // Runs a play's commands and writes its outcome while it is still the current one.
  const settle = async (
    nonce: number,
    commands: () => Promise<void>,
    failed: (nonce: number) => void | Promise<void>,
  ) => {
    try {
      await commands();
    } catch {
      if (isCurrentPlay(nonce)) await failed(nonce);
      return;
    }
    if (isCurrentPlay(nonce)) set({ playStatus: 'playing' });
  };

  // The player refuses a load before it lets go of what it plays: that is stopped here (its video
  // window hidden), and the failure shows where the video would be, in the window "main".
  // current and currentUrl stay, so that retry plays the same address again.
  const refused = async (nonce: number) => {
    set({ playStatus: 'error', videoError: NOT_PLAYABLE_TEXT, stopNonce: get().stopNonce + 1 });
    await ordered(() => api.stop()).catch(ignore);
    if (get().videoMode !== 'pip') return;
    if (get().playNonce === nonce) await get().exitPip();
    // A newer live play keeps the window "pip"; the stop took the video out of it.
    else await api.setPip(true).catch(ignore);
  };

  const load = (nonce: number, url: string, start: number) =>
    settle(
      nonce,
      async () => {
        await ordered(() => api.playUrl(url, start));
        if (isCurrentPlay(nonce)) applyStoredAudio();
      },
      refused,
    );

  const dim = async () => {
    await api.setMute(true);
    await api.setVideoOpacity(HOME_PREVIEW_OPACITY);
  };

  const engine: PlayEngine = {
    begin: (fields) => {
      const nonce = raise(fields);
      get().dropResume();
      return nonce;
    },

    load,

    loadPreview: (nonce, url) =>
      settle(
        nonce,
        async () => {
          await api.stop();
          await ordered(() => api.playUrl(url, 0));
          await dim();
        },
        () => set({ playStatus: 'idle' }),
      ),

    dimForHome: () => dim().catch(ignore),

    reconnect: () => {
      const url = get().currentUrl;
      if (url !== null) api.playUrl(url, null).catch(ignore);
    },

    retry: async () => {
      const { currentUrl, currentIsLive } = get();
      if (currentUrl === null) return;
      const nonce = raise({});
      await load(nonce, currentUrl, retryStart(currentUrl, currentIsLive));
    },

    setVideoError: (text) => set({ videoError: text }),

    stop: async (savePosition = true) => {
      const wasPip = get().videoMode === 'pip';
      if (savePosition) saveLeftProgress(get(), true);
      set({
        ...NOTHING_PLAYING,
        playStatus: 'idle',
        videoMode: 'off',
        playerStatus: null,
        videoError: null,
        watchProgressNonce: get().watchProgressNonce + 1,
        stopNonce: get().stopNonce + 1,
      });
      get().setTracksPanel(false);
      get().dropResume();
      await ordered(() => api.stop()).catch(ignore);
      if (wasPip) await destroyPipWindow();
    },

    refreshPlayerStatus: () => {
      const sent = marks();
      return ordered(() => api.playerStatus())
        .then((status) => {
          if (stillAt(sent) && get().videoMode !== 'off') set({ playerStatus: status });
        })
        .catch(ignore);
    },

    takeStatusEvent: (status) => {
      if (!stillAt(heard) || get().videoMode === 'off') return false;
      set({ playerStatus: status });
      return true;
    },
  };
  return engine;
}
