// Whether the video is still loading, from the play command's state and the player's last status,
// and what a place of the video shows of the play.
import { useStore, type StoreApi } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import type { PlayerStatus } from '../api-types';
import type { AppState } from '../store';
import { playView, type PlayView } from './play-engine';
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

// The play as the preview of that channel, or fullscreen, shows it (playView).
export function usePlayView(store: StoreApi<AppState>, mode: 'preview' | 'fullscreen', channelId?: number): PlayView {
  const loading = useVideoLoading(store);
  const fields = useStore(
    store,
    useShallow(({ videoMode, videoError, currentChannelId }) => ({ videoMode, videoError, currentChannelId })),
  );
  return playView({ ...fields, loading }, mode, channelId);
}
