// The page of the window "pip": the video region, a strip of controls, resize handles. It keeps
// its own copy of the player status and talks to the window "main" through events.
import { Maximize2, X } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import type { PlayerStatus } from '../../api-types';
import { BarButton, MuteButton, PauseButton, useIdleHide, VolumeSlider } from '../../components/control-bar';
import { useTranslate } from '../../i18n';
import {
  PIP_EXIT_EVENT,
  PIP_READY_EVENT,
  PIP_STOP_EVENT,
  followPlayerStatus,
  sendMute,
  sendPause,
  sendVolume,
} from '../../playback';
import { isMac as platformIsMac } from '../../platform';
import { dragRegion, emit, getCurrentWindow, type UnlistenFn } from '../../shell';
import { PIP_EDGE, pipControlSizes } from './pip-sizes';
import { PipResizeHandles } from './PipResizeHandles';
import { PIP_VIDEO_REGION_ID, usePipPlacement } from './use-pip-placement';

// On macOS the floating controls fade this long after the last pointer move or press.
const MAC_CONTROLS_HIDE_MS = 2_600;

const send = (name: string) => emit(name).catch(() => undefined);

export function PipApp({ isMac = platformIsMac }: { isMac?: boolean } = {}) {
  const t = useTranslate();
  const [status, setStatus] = useState<PlayerStatus | null>(null);
  const [width, setWidth] = useState(() => window.innerWidth);
  const paused = status?.paused ?? false;
  const muted = status?.muted ?? false;
  const level = status ? Math.round(status.volume ?? 0) : 100;
  const shownMuted = muted || level === 0;
  // Quick toggles alternate even before the next render.
  const pausedRef = useRef(paused);
  useLayoutEffect(() => {
    pausedRef.current = paused;
  }, [paused]);

  usePipPlacement();

  const togglePause = () => {
    const next = !pausedRef.current;
    pausedRef.current = next;
    void sendPause(next);
    setStatus((s) => (s ? { ...s, paused: next } : s));
  };
  const toggleRef = useRef(togglePause);
  useLayoutEffect(() => {
    toggleRef.current = togglePause;
  });

  useEffect(() => {
    void send(PIP_READY_EVENT);
    let ended = false;
    const stops: UnlistenFn[] = [];
    const keep = (stop: UnlistenFn) => (ended ? stop() : stops.push(stop));
    stops.push(followPlayerStatus(setStatus));
    const onKey = (event: KeyboardEvent) => {
      if (event.code !== 'Space' && event.key !== ' ') return;
      event.preventDefault();
      toggleRef.current();
    };
    const onResize = () => setWidth(window.innerWidth);
    window.addEventListener('keydown', onKey);
    window.addEventListener('resize', onResize);
    // The window "main" decides: its exitPip destroys this window.
    try {
      getCurrentWindow()
        .onCloseRequested((event) => {
          event.preventDefault();
          void send(PIP_EXIT_EVENT);
        })
        .then(keep, () => undefined);
    } catch {
      // outside the shell
    }
    return () => {
      ended = true;
      for (const stop of stops) stop();
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('resize', onResize);
    };
  }, []);

  const controlsShown = useIdleHide(isMac, MAC_CONTROLS_HIDE_MS);

  const setVolume = (volume: number) => {
    void sendVolume(volume);
    if (muted && volume > 0) void sendMute(false);
    setStatus((s) => (s ? { ...s, volume, muted: volume === 0 ? s.muted : false } : s));
  };
  const toggleMute = () => {
    void sendMute(!muted);
    setStatus((s) => (s ? { ...s, muted: !muted } : s));
  };

  const sizes = pipControlSizes(width);
  const regionStyle: CSSProperties = isMac
    ? { inset: 0 }
    : { top: PIP_EDGE, left: PIP_EDGE, right: PIP_EDGE, bottom: sizes.strip };
  const stripStyle: CSSProperties = isMac
    ? { padding: '40px 12px 12px', gap: sizes.gap }
    : { height: sizes.strip, gap: sizes.gap, padding: '0 12px' };

  return (
    <div
      className={`fixed inset-0 overflow-hidden text-white select-none ${isMac ? 'bg-transparent' : 'bg-black'}`}
    >
      <div
        id={PIP_VIDEO_REGION_ID}
        className="absolute"
        style={regionStyle}
        onMouseDown={
          isMac
            ? (event) => {
                if (event.button !== 0) return;
                try {
                  getCurrentWindow().startDragging().catch(() => undefined);
                } catch {
                  // outside the shell
                }
              }
            : undefined
        }
      />
      <div
        {...dragRegion}
        data-testid="pip-strip"
        style={stripStyle}
        className={
          isMac
            ? `absolute right-0 bottom-0 left-0 flex items-center bg-gradient-to-t from-black/80 to-transparent transition-opacity duration-300 ${
                controlsShown ? 'opacity-100' : 'pointer-events-none opacity-0'
              }`
            : 'absolute right-0 bottom-0 left-0 flex items-center border-t border-white/10 bg-neutral-900'
        }
      >
        <PauseButton paused={paused} onClick={togglePause} size={sizes.button} iconSize={sizes.icon} />
        <MuteButton
          muted={shownMuted}
          level={shownMuted ? 0 : level}
          onClick={toggleMute}
          size={sizes.button}
          iconSize={sizes.icon}
          lowIcon={false}
        />
        <VolumeSlider
          level={shownMuted ? 0 : level}
          onChange={setVolume}
          width={sizes.slider}
          className="accent-violet-500"
        />
        <div {...dragRegion} className="h-full flex-1" />
        <BarButton label={t('pip.back')} size={sizes.button} onClick={() => void send(PIP_EXIT_EVENT)}>
          <Maximize2 size={sizes.icon - 1} />
        </BarButton>
        <BarButton label={t('common.stop')} size={sizes.button} onClick={() => void send(PIP_STOP_EVENT)}>
          <X size={sizes.icon} />
        </BarButton>
      </div>
      <PipResizeHandles />
    </div>
  );
}
