// Looks for a newer version when asked and has the shell install it; one line tells the outcome.
import { useEffect } from 'react';
import { useTranslate } from '../../i18n';
import { useAppStore } from '../../store';

export function UpdateCheck() {
  const t = useTranslate();
  const line = useAppStore((s) => s.updateLine);
  const checkForUpdate = useAppStore((s) => s.checkForUpdate);
  const forgetUpdateLine = useAppStore((s) => s.forgetUpdateLine);

  useEffect(forgetUpdateLine, [forgetUpdateLine]);

  let text = '';
  if (line && 'key' in line) text = t(line.key);
  else if (line) text = line.version;

  return (
    <>
      <button
        type="button"
        onClick={() => void checkForUpdate()}
        className="mt-3 w-full rounded-xl border border-white/15 py-2.5 text-sm text-neutral-200 hover:bg-white/5"
      >
        {t('settings.checkUpdates')}
      </button>
      {text !== '' && (
        <p role="status" className="mt-2 text-xs text-neutral-400">
          {text}
        </p>
      )}
    </>
  );
}
