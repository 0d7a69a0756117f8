// Watches the player while anything plays from the window "main", afresh in each video mode;
// renders nothing.
import { useEffect } from 'react';
import { useStore, type StoreApi } from 'zustand';
import type { AppState } from '../store';
import { watchPlayer } from './status-watch';

export function PlaybackWatch({ store }: { store: StoreApi<AppState> }) {
  const videoMode = useStore(store, (s) => s.videoMode);
  useEffect(() => (videoMode === 'off' ? undefined : watchPlayer(store)), [videoMode, store]);
  return null;
}
