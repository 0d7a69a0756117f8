// The progress of an add or update: stage, share done and size, and its cancel button.
import type { ImportProgress } from '../../api-types';
import { useTranslate } from '../../i18n';

export const STAGE_LABELS: Readonly<Record<string, string>> = {
  'lists.stageDownload': 'Descargando lista',
  'lists.stageLive': 'Canales en vivo',
  'lists.stageMovies': 'Películas',
  'lists.stageSeries': 'Series',
  'lists.stageSave': 'Guardando',
};
const SEPARATOR = '  ·  ';
const MIB = 1_048_576;

// The line of facts under the bar, in the current language's words.
export function progressFacts(progress: ImportProgress | null, t: (key: string) => string): string {
  if (!progress) return t('lists.downloading');
  const facts = [t(STAGE_LABELS[progress.stage] ?? 'Procesando')];
  if (progress.fraction !== null) facts.push(`${Math.round(progress.fraction * 100)}%`);
  if (progress.bytes > 0) facts.push(`${(progress.bytes / MIB).toFixed(1)} MB`);
  return facts.join(SEPARATOR);
}

export interface ImportProgressBarProps {
  progress: ImportProgress | null;
  editing: boolean;
  onCancel: () => void;
}

export function ImportProgressBar({ progress, editing, onCancel }: ImportProgressBarProps) {
  const t = useTranslate();
  const fraction = progress?.fraction ?? null;
  return (
    <div className="flex flex-col gap-3">
      <h3 className="text-sm font-semibold text-white">{t(editing ? 'lists.updating' : 'lists.adding')}</h3>
      <div className="h-1.5 overflow-hidden rounded-full bg-white/10">
        {fraction === null ? (
          <div className="h-full w-full animate-pulse rounded-full bg-violet-500/70" />
        ) : (
          <div
            role="progressbar"
            aria-valuenow={Math.round(fraction * 100)}
            className="h-full rounded-full bg-violet-500 transition-[width] duration-200"
            style={{ width: `${Math.round(fraction * 100)}%` }}
          />
        )}
      </div>
      <p className="text-sm whitespace-pre text-neutral-300">{progressFacts(progress, t)}</p>
      <p className="text-xs text-neutral-500">{t('lists.slowHint')}</p>
      <div className="flex justify-end">
        <button
          type="button"
          onClick={onCancel}
          className="rounded-lg bg-white/5 px-4 py-2 text-sm text-neutral-300 hover:bg-white/10"
        >
          {t('common.cancel')}
        </button>
      </div>
    </div>
  );
}
