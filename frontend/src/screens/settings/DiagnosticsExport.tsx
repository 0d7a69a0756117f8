// Writes the diagnostics report through the back end and tells where it went.
import { useState } from 'react';
import { api } from '../../api';
import { useTranslate } from '../../i18n';
import { useAppStore } from '../../store';

// The page's side of the report: what the back end cannot see. No settings that may hold secrets.
function pageReport(version: string): string {
  const { language, timeFormat, streamFormat, autoUpdateHours, selectedPlaylistId } = useAppStore.getState();
  return [
    `page version: ${version}`,
    `user agent: ${navigator.userAgent}`,
    `window: ${window.innerWidth}x${window.innerHeight}`,
    `language: ${language}`,
    `time format: ${timeFormat}`,
    `stream format: ${streamFormat}`,
    `auto refresh hours: ${autoUpdateHours}`,
    `selected playlist: ${selectedPlaylistId ?? 'none'}`,
  ].join('\n');
}

export function DiagnosticsExport({ version }: { version: string }) {
  const t = useTranslate();
  const [result, setResult] = useState<{ path: string } | { failed: true } | null>(null);
  const [busy, setBusy] = useState(false);

  const exportReport = async () => {
    if (busy) return;
    setBusy(true);
    setResult(null);
    try {
      setResult({ path: await api.exportDiagnostics(pageReport(version)) });
    } catch {
      setResult({ failed: true });
    } finally {
      setBusy(false);
    }
  };

  return (
    <span className="flex min-w-0 items-center gap-3">
      {result && (
        <span
          role="status"
          title={'path' in result ? result.path : undefined}
          className={`min-w-0 truncate ${'path' in result ? 'text-neutral-400' : 'text-red-400'}`}
        >
          {'path' in result ? `${t('settings.diagnosticsSaved')} ${result.path}` : t('error.general')}
        </span>
      )}
      <button
        type="button"
        onClick={() => void exportReport()}
        className="shrink-0 rounded-lg border border-white/10 px-3 py-1 text-neutral-300 hover:bg-white/5"
      >
        {t('settings.diagnostics')}
      </button>
    </span>
  );
}
