// Mute button and a volume slider that opens while the pointer is over the group or it has focus.
import { Volume1, Volume2, VolumeX } from 'lucide-react';
import type { PlayerStatus } from '../../api-types';
import { useTranslate } from '../../i18n';
import { useAppStore } from '../../store';
import { BAR_BUTTON, ICON_SIZE } from './button-look';

export function VolumeControl({ status }: { status: PlayerStatus }) {
  const t = useTranslate();
  const muted = status.muted;
  const level = muted ? 0 : Math.round(status.volume ?? 0);
  const Icon = level === 0 ? VolumeX : level < 50 ? Volume1 : Volume2;

  const toggleMute = useAppStore((s) => s.toggleMute);
  const setVolume = useAppStore((s) => s.setVolume);

  return (
    <div className="group flex items-center">
      <button
        type="button"
        title={t(muted ? 'player.unmute' : 'player.mute')}
        aria-label={t(muted ? 'player.unmute' : 'player.mute')}
        onClick={toggleMute}
        className={BAR_BUTTON}
      >
        <Icon size={ICON_SIZE} />
      </button>
      <input
        type="range"
        min={0}
        max={100}
        step={1}
        value={level}
        title={t('player.volume')}
        aria-label={t('player.volume')}
        onChange={(event) => setVolume(Number(event.target.value))}
        className="pointer-events-none ml-1 h-1 w-0 opacity-0 accent-violet-500 transition-all duration-150 group-hover:pointer-events-auto group-hover:w-20 group-hover:opacity-100 focus:pointer-events-auto focus:w-20 focus:opacity-100"
      />
    </div>
  );
}
