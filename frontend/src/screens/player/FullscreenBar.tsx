// The bar under fullscreen video: the control bar, hidden after a pause of the pointer for timed
// items, a cover while the video loads or has failed, and Escape.
import { useEffect } from 'react';
import { ControlBar, setWindowFullscreen, useIdleHide, windowIsFullscreen } from '../../components/control-bar';
import { PlaybackError } from '../../components/PlaybackError';
import { Spinner } from '../../components/Spinner';
import { useTranslate } from '../../i18n';
import { FULLSCREEN_BAR_HEIGHT, TRACKS_PANEL_WIDTH, usePlayView } from '../../playback';
import { useAppStore } from '../../store';
import { inBackground } from '../../background';

export const BAR_HIDE_DELAY_MS = 2_800;

export function FullscreenBar() {
  const t = useTranslate();
  const videoMode = useAppStore((s) => s.videoMode);
  const live = useAppStore((s) => s.contentType === 'live');
  const tracksPanel = useAppStore((s) => s.tracksPanel);
  const title = useAppStore((s) => s.current?.name);
  const view = usePlayView(useAppStore, 'fullscreen');
  const fullscreen = videoMode === 'fullscreen';
  // Outside fullscreen playback of a timed item the flag does not count; entering it wakes the bar.
  const visible = useIdleHide(fullscreen && !live, BAR_HIDE_DELAY_MS);

  // Leaving fullscreen playback ends the window's own fullscreen state too.
  useEffect(() => {
    if (!fullscreen) void setWindowFullscreen(false);
  }, [fullscreen]);

  useEffect(() => {
    if (!fullscreen) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || useAppStore.getState().tracksPanel) return;
      void windowIsFullscreen().then((inWindowFullscreen) => {
        if (inWindowFullscreen) return setWindowFullscreen(false);
        const s = useAppStore.getState();
        if (s.videoMode !== 'fullscreen') return;
        if (s.contentType === 'live') s.setVideoMode('preview');
        else inBackground(s.stop());
      });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [fullscreen]);

  if (view.kind === 'none') return null;
  if (view.kind !== 'video') {
    return (
      <div className="fixed inset-0 z-50 flex flex-col items-center justify-center gap-3 bg-black">
        {view.kind === 'failed' ? (
          <PlaybackError message={view.text} big />
        ) : (
          <>
            <Spinner size={40} />
            <p className="text-sm text-neutral-300">{t('common.loading')}</p>
          </>
        )}
      </div>
    );
  }
  const shown = live || visible || tracksPanel;
  return (
    <div
      style={{ height: FULLSCREEN_BAR_HEIGHT, right: tracksPanel ? TRACKS_PANEL_WIDTH : 0 }}
      className="fixed bottom-0 left-0 z-50 flex items-center border-t border-white/10 bg-black px-4"
    >
      <div
        data-testid="fullscreen-controls"
        className={`w-full transition-opacity duration-300 ${shown ? 'opacity-100' : 'pointer-events-none opacity-0'}`}
      >
        <ControlBar variant="fullscreen" title={title} />
      </div>
    </div>
  );
}
