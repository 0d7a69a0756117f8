// Judges each play from the player's statuses: saves progress, reconnects live streams, finishes
// items at their end, and sets the failure texts. One instance lasts as long as one video mode.
import type { StoreApi } from 'zustand';
import type { PlayerStatus } from '../api-types';
import type { AppState } from '../store';
import { INTERRUPTED_TEXT, LOST_CONNECTION_TEXT, NOT_PLAYABLE_TEXT, TOO_SLOW_TEXT } from './playback-text';
import { endedAtEnd, timedProgress } from './progress';

export const NOT_ACTIVE_TIMEOUT_MS = 2_500;
export const LOAD_TIMEOUT_MS = 20_000;
export const MAX_LIVE_RECONNECTS = 6;
export const RECONNECT_INTERVAL_MS = 3_000;
export const PROGRESS_SAVE_INTERVAL_MS = 5_000;
export const WATCHDOG_TICK_MS = 1_000;

const STARTED_POS_S = 0.2;

export class PlaybackWatchdog {
  private nonceSeen = -1;
  private startTime = 0;
  private started = false;
  private reconnects = 0;
  private lastReconnect = 0;
  private lastSave = 0;
  private lastPosition = 0;
  private lastDuration = 0;

  constructor(
    private readonly store: StoreApi<AppState>,
    private readonly now: () => number = () => Date.now(),
  ) {}

  evaluate(status: PlayerStatus | null): void {
    const s = this.store.getState();
    const time = this.now();
    if (s.playNonce !== this.nonceSeen) {
      this.nonceSeen = s.playNonce;
      this.startTime = time;
      this.started = false;
      this.reconnects = 0;
      this.lastReconnect = 0;
      this.lastSave = 0;
      this.lastPosition = 0;
      this.lastDuration = 0;
    }
    if (s.playStatus === 'idle' || s.videoMode === 'off' || s.videoMode === 'home' || s.videoError) return;

    const position = status?.time_pos ?? 0;
    const timed = timedProgress(status, s.currentIsLive);

    if (status && status.active && !status.buffering && position > STARTED_POS_S) {
      this.started = true;
      this.reconnects = 0;
      if (timed) {
        this.lastPosition = timed.position;
        this.lastDuration = timed.duration;
        if (this.lastSave === 0 || time - this.lastSave > PROGRESS_SAVE_INTERVAL_MS) {
          this.lastSave = time;
          s.saveProgress(timed);
        }
      }
      return;
    }

    if (this.started) {
      if (!status || status.paused || status.buffering || status.active) return;
      if (s.currentIsLive && s.currentUrl !== null) {
        this.reconnect(s, time);
        return;
      }
      if (endedAtEnd({ position: this.lastPosition, duration: this.lastDuration })) {
        s.markCurrentWatched();
        if (!s.playNextEpisode()) void s.stop();
      } else {
        s.setVideoError(INTERRUPTED_TEXT);
      }
      return;
    }

    const waited = time - this.startTime;
    if (status && !status.active && waited > NOT_ACTIVE_TIMEOUT_MS) s.setVideoError(NOT_PLAYABLE_TEXT);
    else if (waited > LOAD_TIMEOUT_MS) s.setVideoError(TOO_SLOW_TEXT);
  }

  private reconnect(s: AppState, time: number): void {
    if (this.reconnects >= MAX_LIVE_RECONNECTS) {
      s.setVideoError(LOST_CONNECTION_TEXT);
      return;
    }
    // The first reconnect of a play goes at once; later ones wait for the interval.
    if (this.lastReconnect !== 0 && time - this.lastReconnect <= RECONNECT_INTERVAL_MS) return;
    this.reconnects += 1;
    this.lastReconnect = time;
    s.reconnect();
  }
}
