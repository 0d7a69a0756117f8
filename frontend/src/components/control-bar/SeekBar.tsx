// The position of a movie or episode; a drag seeks once, on release.
import { useState } from 'react';
import type { PlayerStatus } from '../../api-types';
import { useAppStore } from '../../store';

export function SeekBar({ status }: { status: PlayerStatus | null }) {
  const [dragged, setDragged] = useState<number | null>(null);
  const seek = useAppStore((s) => s.seek);
  const duration = status?.duration ?? 0;
  const shown = Math.min(dragged ?? status?.time_pos ?? 0, duration);
  const release = () => {
    if (dragged === null) return;
    seek(dragged);
    setDragged(null);
  };
  return (
    <input
      type="range"
      aria-label="seek"
      min={0}
      max={Math.max(duration, 0.1)}
      step={0.1}
      value={shown}
      onChange={(event) => setDragged(Number(event.target.value))}
      onPointerUp={release}
      onKeyUp={release}
      className="h-1 w-full cursor-pointer accent-violet-500"
    />
  );
}
