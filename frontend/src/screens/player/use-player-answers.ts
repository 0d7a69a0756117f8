// The window "main"'s answers for playback: "pip-exit" and "pip-stop" from the window "pip", and
// Space, which pauses and resumes fullscreen playback unless a text field has focus.
import { useEffect } from 'react';
import { inBackground } from '../../background';
import { PIP_EXIT_EVENT, PIP_STOP_EVENT } from '../../playback';
import { listen, type UnlistenFn } from '../../shell';
import { useAppStore } from '../../store';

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

export function usePlayerAnswers(): void {
  useEffect(() => {
    const offExit = subscribe(PIP_EXIT_EVENT, () => inBackground(useAppStore.getState().exitPip()));
    const offStop = subscribe(PIP_STOP_EVENT, () => inBackground(useAppStore.getState().stop()));
    return () => {
      offExit();
      offStop();
    };
  }, []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.code !== 'Space' && event.key !== ' ') return;
      const { videoMode, togglePause } = useAppStore.getState();
      if (videoMode !== 'fullscreen' || typesText(document.activeElement)) return;
      event.preventDefault();
      togglePause();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
