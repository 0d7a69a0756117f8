// Whether the video is still loading, from the play command's state and the player's last status.
import { useStore, type StoreApi } from 'zustand';
import type { PlayerStatus } from '../api-types';
import type { AppState } from '../store';
import type { PlayStatus } from './playback-slice';

export function isVideoLoading(playStatus: PlayStatus, status: PlayerStatus | null): boolean {
  if (playStatus !== 'loading' && playStatus !== 'playing') return false;
  if (!status) return true;
  if (status.paused) return false;
  if (status.buffering) return true;
  return !status.active && status.time_pos === 0;
}

// The same of the store's play, for the covers shown over the video.
export function useVideoLoading(store: StoreApi<AppState>): boolean {
  return useStore(store, (s) => isVideoLoading(s.playStatus, s.playerStatus));
}
