// When the home preview plays: at home with no overlay, while it is enabled and a live channel was
// watched (never on Windows); leaving home stops it, and arriving home without it stops playback.
import { useEffect } from 'react';
import { inBackground } from '../../background';
import { useAppStore } from '../../store';

export function useHomePreview(atHome: boolean, isWindows: boolean): void {
  const startHomePreview = useAppStore((s) => s.startHomePreview);
  const stopHomePreview = useAppStore((s) => s.stopHomePreview);
  const lastLiveChannel = useAppStore((s) => s.lastLiveChannel);
  const homePreviewEnabled = useAppStore((s) => s.homePreviewEnabled);

  useEffect(() => {
    const mode = useAppStore.getState().videoMode;
    if (!atHome) {
      if (mode === 'home') stopHomePreview();
    } else if (lastLiveChannel && homePreviewEnabled && !isWindows) {
      inBackground(startHomePreview());
    } else if (mode !== 'off') {
      inBackground(useAppStore.getState().stop());
    }
  }, [atHome, lastLiveChannel, homePreviewEnabled, isWindows, startHomePreview, stopHomePreview]);
}
