// The keyboard cursor of the channel list and the poster grid: arrows, Home and End move it,
// Enter or space activate the item under it; a click moves it without showing its frame.
import { useCallback, useRef, useState, type FocusEvent, type KeyboardEvent } from 'react';

// The cursor after a key, or null when the key is not the cursor's.
export function nextCursorIndex(
  key: string,
  current: number | null,
  count: number,
  columns: number,
): number | null {
  if (count === 0) return null;
  if (key === 'Home') return 0;
  if (key === 'End') return count - 1;
  if (key !== 'ArrowRight' && key !== 'ArrowLeft' && key !== 'ArrowDown' && key !== 'ArrowUp') return null;
  if (current === null) return 0;
  switch (key) {
    case 'ArrowRight':
      return Math.min(count - 1, current + 1);
    case 'ArrowLeft':
      return Math.max(0, current - 1);
    case 'ArrowDown':
      return Math.min(count - 1, current + columns);
    default:
      return Math.max(0, current - columns);
  }
}

interface CursorState {
  index: number | null;
  shown: boolean;
  resetKey: string;
}

export interface ListCursor {
  // The index with its frame drawn, or null while hidden.
  cursor: number | null;
  onKeyDown: (event: KeyboardEvent<HTMLElement>) => void;
  onBlur: (event: FocusEvent<HTMLElement>) => void;
  onItemClick: (index: number) => void;
}

const isActivation = (event: KeyboardEvent<HTMLElement>) =>
  event.key === 'Enter' || event.key === ' ' || event.code === 'Space';

export function useListCursor(
  count: number,
  columns: number,
  onActivate: (index: number) => void,
  resetKey: string,
): ListCursor {
  const [stored, setStored] = useState<CursorState>({ index: null, shown: false, resetKey });
  // The latest state for handlers: several keys may arrive before the next render.
  const latest = useRef(stored);
  let state = stored;
  if (stored.resetKey !== resetKey) {
    // A new list: no cursor, before anything else is worked out.
    state = { index: null, shown: false, resetKey };
    setStored(state);
  }
  const effectiveOf = (s: CursorState) => (s.index === null || count === 0 ? null : Math.min(s.index, count - 1));
  const cursor = state.shown ? effectiveOf(state) : null;

  const update = useCallback((next: CursorState) => {
    latest.current = next;
    setStored(next);
  }, []);
  const now = (): CursorState =>
    latest.current.resetKey === resetKey ? latest.current : { index: null, shown: false, resetKey };

  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    const s = now();
    if (isActivation(event)) {
      const shown = s.shown ? effectiveOf(s) : null;
      if (shown === null) return;
      event.preventDefault();
      onActivate(shown);
      return;
    }
    const next = nextCursorIndex(event.key, effectiveOf(s), count, columns);
    if (next === null) return;
    event.preventDefault();
    update({ index: next, shown: true, resetKey });
  };

  const onBlur = (event: FocusEvent<HTMLElement>) => {
    const to = event.relatedTarget;
    if (to instanceof Node && event.currentTarget.contains(to)) return;
    update({ ...now(), shown: false });
  };

  const onItemClick = useCallback(
    (index: number) => {
      update({ index, shown: false, resetKey });
      onActivate(index);
    },
    [onActivate, resetKey, update],
  );

  return { cursor, onKeyDown, onBlur, onItemClick };
}
