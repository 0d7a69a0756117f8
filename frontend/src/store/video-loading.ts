// Whether the video of the store's play is still loading, for the covers shown over it.
import { isVideoLoading } from '../playback';
import { useAppStore } from './index';

export function useVideoLoading(): boolean {
  return useAppStore((s) => isVideoLoading(s.playStatus, s.playerStatus));
}
