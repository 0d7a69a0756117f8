// The row of playback controls under the preview and at the bottom of fullscreen playback.
import { Maximize2, Minimize2, Square } from 'lucide-react';
import { useTranslate } from '../../i18n';
import { formatPlaybackTime } from '../../playback';
import { pipSupported as platformPip } from '../../platform';
import { useAppStore } from '../../store';
import { inBackground } from '../../background';
import { BarButton, PauseButton } from './BarButton';
import { ICON_SIZE } from './button-look';
import { SeekBar } from './SeekBar';
import { AudioTrackButton, SubtitleTrackButton } from './TrackButtons';
import { VolumeControl } from './VolumeControl';
import { PipButton, WindowFullscreenButton } from './WindowButtons';

export interface ControlBarProps {
  variant: 'preview' | 'fullscreen';
  title?: string;
  // Tests stand in for the platform.
  pipSupported?: boolean;
}

export function ControlBar({ variant, title, pipSupported = platformPip }: ControlBarProps) {
  const t = useTranslate();
  const status = useAppStore((s) => s.playerStatus);
  const contentType = useAppStore((s) => s.contentType);

  const live = contentType === 'live';
  const seekable = !live && (status?.duration ?? 0) > 1;
  const paused = status?.paused ?? false;
  const fullscreen = variant === 'fullscreen';

  // Actions are read when used: they never change.
  const store = useAppStore.getState;
  let last;
  if (!fullscreen) {
    last = { Icon: Maximize2, label: t('player.fullscreen'), act: () => store().setVideoMode('fullscreen') };
  } else if (live) {
    last = { Icon: Minimize2, label: t('player.minimize'), act: () => store().setVideoMode('preview') };
  } else {
    last = { Icon: Square, label: t('common.stop'), act: () => inBackground(store().stop()) };
  }

  return (
    <div className="flex w-full flex-col gap-1">
      {seekable && <SeekBar status={status} />}
      <div className="flex items-center gap-2">
        <PauseButton paused={paused} onClick={() => store().setPaused(!paused)} />
        {live ? (
          <span className="flex items-center gap-1.5 text-xs font-semibold text-red-500">
            <span className="h-2 w-2 rounded-full bg-red-500" />
            EN VIVO
          </span>
        ) : (
          seekable && (
            <span className="text-xs text-neutral-300 tabular-nums">
              {formatPlaybackTime(status?.time_pos ?? 0)} / {formatPlaybackTime(status?.duration ?? 0)}
            </span>
          )
        )}
        {fullscreen && title ? (
          <span className="min-w-0 flex-1 truncate text-sm text-white">{title}</span>
        ) : (
          <span className="flex-1" />
        )}
        {!live && status && status.audio_tracks.length > 1 && <AudioTrackButton tracks={status.audio_tracks} />}
        {!live && status && status.sub_tracks.length > 0 && <SubtitleTrackButton tracks={status.sub_tracks} />}
        {status && <VolumeControl status={status} />}
        {pipSupported && <PipButton />}
        {fullscreen && <WindowFullscreenButton />}
        <BarButton label={last.label} onClick={last.act}>
          <last.Icon size={ICON_SIZE} />
        </BarButton>
      </div>
    </div>
  );
}
