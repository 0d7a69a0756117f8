// Picture-in-picture from the window "main": entering it with the window "pip" and the video moved
// there, and leaving it back to the mode before.
import { api } from '../api';
import { isMac } from '../platform';
import { listen, type UnlistenFn } from '../shell';
import { ownSlice } from '../slice';
import type { AppState } from '../store';
import { leavePipWindow, openPipWindow, PIP_READY_EVENT, PIP_READY_TIMEOUT_MS, pipWindowOptions } from './pip-window';

export interface PipSlice {
  pipReturnMode: 'preview' | 'fullscreen';
  enterPip: () => Promise<void>;
  exitPip: () => Promise<void>;
}

export const createPipSlice = ownSlice<AppState, PipSlice>((set, get) => {
  // Raised by every enterPip: an older attempt that resumes after a newer one began leaves it alone.
  let pipAttempt = 0;

  return {
    pipReturnMode: 'fullscreen',

    enterPip: async () => {
      const from = get().videoMode;
      if (from !== 'preview' && from !== 'fullscreen') return;
      const attempt = ++pipAttempt;
      const nonce = get().playNonce;
      set({ pipReturnMode: from });
      get().setVideoMode('pip');
      get().setTracksPanel(false);
      // Each step goes on only while this attempt still owns "pip" for the same play.
      const entering = () => attempt === pipAttempt && get().videoMode === 'pip' && get().playNonce === nonce;
      let timer: ReturnType<typeof setTimeout> | undefined;
      let unlisten: UnlistenFn | null = null;
      let ok = false;
      try {
        let markReady: () => void = () => undefined;
        const ready = new Promise<void>((resolve) => (markReady = resolve));
        unlisten = await listen(PIP_READY_EVENT, () => markReady());
        timer = setTimeout(markReady, PIP_READY_TIMEOUT_MS);
        if (entering()) {
          const screen = typeof window === 'undefined' ? undefined : window.screen;
          await openPipWindow(pipWindowOptions(screen?.availWidth, screen?.availHeight, isMac));
        }
        if (entering()) await ready;
        if (entering()) await api.setPip(true);
        ok = entering();
      } catch {
        // a failed step is undone below
      } finally {
        clearTimeout(timer);
        unlisten?.();
      }
      if (ok || attempt !== pipAttempt) return;
      await leavePipWindow();
      // The mode before comes back while "pip" still stands: after a failed step, or after a new
      // live play during the entry, which would leave the video with nowhere to be shown.
      if (attempt === pipAttempt && get().videoMode === 'pip') get().setVideoMode(from);
    },

    exitPip: async () => {
      if (get().videoMode !== 'pip') return;
      await leavePipWindow();
      if (get().videoMode === 'pip') get().setVideoMode(get().pipReturnMode);
    },
  };
});
