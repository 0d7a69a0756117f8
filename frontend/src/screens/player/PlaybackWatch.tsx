// Watches the player while anything plays from the window "main", afresh in each video mode;
// renders nothing.
import { useEffect } from 'react';
import { watchPlayer } from '../../playback';
import { useAppStore } from '../../store';

export function PlaybackWatch() {
  const videoMode = useAppStore((s) => s.videoMode);
  useEffect(() => (videoMode === 'off' ? undefined : watchPlayer(useAppStore)), [videoMode]);
  return null;
}
