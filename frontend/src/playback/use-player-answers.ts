// The window "main"'s answers for playback: "pip-exit" and "pip-stop" from the window "pip", and
// Space, which pauses and resumes fullscreen playback unless a text field has focus.
import { useEffect } from 'react';
import type { StoreApi } from 'zustand';
import { inBackground } from '../background';
import { listen, type UnlistenFn } from '../shell';
import type { AppState } from '../store';
import { PIP_EXIT_EVENT, PIP_STOP_EVENT } from './pip-window';

// Keys typed into these elements stay theirs.
function typesText(element: Element | null): boolean {
  if (!(element instanceof HTMLElement)) return false;
  return ['INPUT', 'TEXTAREA', 'SELECT'].includes(element.tagName) || element.isContentEditable;
}

// Subscribes to a window event; the subscription ends once its call has completed, even after an
// early removal.
function subscribe(name: string, handler: () => void): () => void {
  let removed = false;
  let unlisten: UnlistenFn | null = null;
  listen(name, handler).then(
    (stop) => {
      if (removed) stop();
      else unlisten = stop;
    },
    () => undefined,
  );
  return () => {
    removed = true;
    unlisten?.();
  };
}

export function usePlayerAnswers(store: StoreApi<AppState>): void {
  useEffect(() => {
    const offExit = subscribe(PIP_EXIT_EVENT, () => inBackground(store.getState().exitPip()));
    const offStop = subscribe(PIP_STOP_EVENT, () => inBackground(store.getState().stop()));
    return () => {
      offExit();
      offStop();
    };
  }, [store]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.code !== 'Space' && event.key !== ' ') return;
      const { videoMode, togglePause } = store.getState();
      if (videoMode !== 'fullscreen' || typesText(document.activeElement)) return;
      event.preventDefault();
      togglePause();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [store]);
}
