// What the window "main" shows while the video is in the picture-in-picture window.
import { useTranslate } from '../../i18n';
import { useAppStore } from '../../store';
import { inBackground } from '../../background';

export function PipPlaceholder() {
  const t = useTranslate();
  const inPip = useAppStore((s) => s.videoMode === 'pip');
  const name = useAppStore((s) => s.current?.name ?? null);
  const exitPip = useAppStore((s) => s.exitPip);
  const stop = useAppStore((s) => s.stop);
  if (!inPip) return null;
  return (
    <div className="fixed right-4 bottom-4 z-50 flex max-w-xs items-center gap-3 rounded-xl border border-white/10 bg-neutral-950/95 p-3 shadow-2xl">
      <div className="min-w-0 flex-1">
        <div className="truncate text-sm font-semibold text-white">{name ?? t('player.playing')}</div>
        <div className="text-xs text-neutral-400">{t('pip.floating')}</div>
      </div>
      <button
        type="button"
        onClick={() => inBackground(exitPip())}
        className="rounded-lg bg-violet-600 px-3 py-1.5 text-xs font-semibold text-white hover:bg-violet-500"
      >
        {t('common.back')}
      </button>
      <button
        type="button"
        onClick={() => inBackground(stop())}
        className="rounded-lg bg-white/10 px-3 py-1.5 text-xs text-neutral-200 hover:bg-white/20"
      >
        {t('common.stop')}
      </button>
    </div>
  );
}
