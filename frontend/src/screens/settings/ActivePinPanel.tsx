// With a PIN set: the lock's state, closing it, removing the PIN after asking for it, and the locked list.
import { Lock } from 'lucide-react';
import { useState } from 'react';
import { PinPrompt } from '../../components/PinPrompt';
import { useTranslate } from '../../i18n';
import { useAppStore } from '../../store';
import { inBackground } from '../../background';
import { LockedCategoriesPanel } from './LockedCategoriesPanel';

export function ActivePinPanel() {
  const t = useTranslate();
  const unlocked = useAppStore((s) => s.parentalUnlocked);
  const relockParental = useAppStore((s) => s.relockParental);
  const setParentalPin = useAppStore((s) => s.setParentalPin);
  const [removing, setRemoving] = useState(false);

  return (
    <div className="flex flex-col">
      <div className="mb-4 flex items-center justify-between gap-3 rounded-xl bg-white/5 px-3 py-2.5">
        <span className="flex items-center gap-2 text-sm text-neutral-200">
          <Lock size={15} className="text-violet-400" />
          {t('pin.active')}
        </span>
        <span className="flex items-center gap-3 text-sm">
          {unlocked && (
            <button type="button" onClick={relockParental} className="text-violet-400 hover:text-violet-300">
              {t('pin.lockNow')}
            </button>
          )}
          <button type="button" onClick={() => setRemoving(true)} className="text-red-400 hover:text-red-300">
            {t('pin.remove')}
          </button>
        </span>
      </div>
      <p className="text-sm text-neutral-400">{t('pin.blockHint')}</p>
      <LockedCategoriesPanel />
      {removing && (
        <PinPrompt
          title={t('pin.confirm')}
          onClose={() => setRemoving(false)}
          onSuccess={() => {
            setRemoving(false);
            inBackground(setParentalPin(null));
          }}
        />
      )}
    </div>
  );
}
