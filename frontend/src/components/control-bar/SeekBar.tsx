// The position of a movie or episode; a drag seeks once, on release.
import { useState } from 'react';
import { api } from '../../api';
import type { PlayerStatus } from '../../api-types';
import { refreshPlayerStatus } from '../../player/player-status';

export function SeekBar({ status }: { status: PlayerStatus | null }) {
  const [dragged, setDragged] = useState<number | null>(null);
  const duration = status?.duration ?? 0;
  const shown = Math.min(dragged ?? status?.time_pos ?? 0, duration);
  const release = () => {
    if (dragged === null) return;
    void api.seek(dragged).then(refreshPlayerStatus);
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
