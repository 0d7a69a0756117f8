// When the home preview plays: at home with no overlay, while it is enabled and a live channel was
// watched (never on Windows); leaving home stops it, and arriving home without it stops playback.
import { useEffect } from 'react';
import { useStore, type StoreApi } from 'zustand';
import { inBackground } from '../background';
import type { AppState } from '../store';

export function useHomePreview(store: StoreApi<AppState>, atHome: boolean, isWindows: boolean): void {
  const startHomePreview = useStore(store, (s) => s.startHomePreview);
  const stopHomePreview = useStore(store, (s) => s.stopHomePreview);
  const lastLiveChannel = useStore(store, (s) => s.lastLiveChannel);
  const homePreviewEnabled = useStore(store, (s) => s.homePreviewEnabled);

  useEffect(() => {
    const mode = store.getState().videoMode;
    if (!atHome) {
      if (mode === 'home') stopHomePreview();
    } else if (lastLiveChannel && homePreviewEnabled && !isWindows) {
      inBackground(startHomePreview());
    } else if (mode !== 'off') {
      inBackground(store.getState().stop());
    }
  }, [store, atHome, lastLiveChannel, homePreviewEnabled, isWindows, startHomePreview, stopHomePreview]);
}
