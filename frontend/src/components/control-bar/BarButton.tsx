// The buttons of the control bar and of the picture-in-picture strip: a square icon button, and
// the pause and mute buttons drawn from the player's state.
import { Pause, Play, Volume1, Volume2, VolumeX } from 'lucide-react';
import type { ReactNode } from 'react';
import { useTranslate } from '../../i18n';
import { BAR_BUTTON, ICON_SIZE } from './button-look';

export interface BarButtonLook {
  // The side in pixels; the bar's own size when absent.
  size?: number;
  iconSize?: number;
}

export function BarButton({ label, onClick, size, children }: { label: string; onClick: () => void; size?: number; children: ReactNode }) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      onClick={onClick}
      style={size === undefined ? undefined : { width: size, height: size }}
      className={BAR_BUTTON}
    >
      {children}
    </button>
  );
}

export function PauseButton({ paused, onClick, size, iconSize = ICON_SIZE }: BarButtonLook & { paused: boolean; onClick: () => void }) {
  const t = useTranslate();
  return (
    <BarButton label={t(paused ? 'player.play' : 'player.pause')} onClick={onClick} size={size}>
      {paused ? <Play size={iconSize} /> : <Pause size={iconSize} />}
    </BarButton>
  );
}

// The icon follows the level shown: none, low, or high; the pip strip has no low icon.
export function MuteButton({
  muted,
  level,
  onClick,
  size,
  iconSize = ICON_SIZE,
  lowIcon = true,
}: BarButtonLook & { muted: boolean; level: number; onClick: () => void; lowIcon?: boolean }) {
  const t = useTranslate();
  const Icon = level === 0 ? VolumeX : lowIcon && level < 50 ? Volume1 : Volume2;
  return (
    <BarButton label={t(muted ? 'player.unmute' : 'player.mute')} onClick={onClick} size={size}>
      <Icon size={iconSize} />
    </BarButton>
  );
}

export function VolumeSlider({ level, onChange, width, className }: { level: number; onChange: (volume: number) => void; width?: number; className: string }) {
  const t = useTranslate();
  return (
    <input
      type="range"
      min={0}
      max={100}
      step={1}
      value={level}
      title={t('player.volume')}
      aria-label={t('player.volume')}
      onChange={(event) => onChange(Number(event.target.value))}
      style={width === undefined ? undefined : { width }}
      className={className}
    />
  );
}
