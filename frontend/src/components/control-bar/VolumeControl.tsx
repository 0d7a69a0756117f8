// Mute button and a volume slider that opens while the pointer is over the group or it has focus.
import type { PlayerStatus } from '../../api-types';
import { useAppStore } from '../../store';
import { MuteButton, VolumeSlider } from './BarButton';

const HIDDEN_SLIDER =
  'pointer-events-none ml-1 h-1 w-0 opacity-0 accent-violet-500 transition-all duration-150 group-hover:pointer-events-auto group-hover:w-20 group-hover:opacity-100 focus:pointer-events-auto focus:w-20 focus:opacity-100';

export function VolumeControl({ status }: { status: PlayerStatus }) {
  const muted = status.muted;
  const level = muted ? 0 : Math.round(status.volume ?? 0);
  const store = useAppStore.getState;
  return (
    <div className="group flex items-center">
      <MuteButton muted={muted} level={level} onClick={() => store().toggleMute()} />
      <VolumeSlider level={level} onChange={(volume) => store().setVolume(volume)} className={HIDDEN_SLIDER} />
    </div>
  );
}
