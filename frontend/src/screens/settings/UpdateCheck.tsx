// Looks for a newer version when asked and has the shell install it; one line tells the outcome.
import { useEffect, useRef, useState } from 'react';
import { useTranslate } from '../../i18n';
import { checkUpdate, downloadAndInstall } from '../../shell';

export function UpdateCheck() {
  const t = useTranslate();
  // A text key, or the offered version as the endpoint gives it.
  const [message, setMessage] = useState<{ key: string } | { version: string } | null>(null);
  // Clicks while a run is under way are ignored: a second install must not race the first.
  const running = useRef(false);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const show = (next: typeof message) => {
    if (mounted.current) setMessage(next);
  };

  const checkForUpdate = async () => {
    if (running.current) return;
    running.current = true;
    show(null);
    try {
      const offer = await checkUpdate();
      if (offer === null) {
        show({ key: 'settings.upToDate' });
        return;
      }
      show({ version: offer.version });
      await downloadAndInstall(offer);
    } catch {
      show({ key: 'settings.updateFailed' });
    } finally {
      running.current = false;
    }
  };

  let text = '';
  if (message && 'key' in message) text = t(message.key);
  else if (message) text = message.version;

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
