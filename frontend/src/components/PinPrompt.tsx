// The parental PIN dialog: digits only, masked; a wrong PIN empties the field and says so.
import { Lock } from 'lucide-react';
import { useState } from 'react';
import { useTranslate } from '../i18n';
import { useAppStore } from '../store';
import { Modal } from './Modal';

export const PIN_MIN_DIGITS = 4;
export const PIN_MAX_DIGITS = 8;
export const PIN_PROMPT_Z = 70;

export interface PinPromptProps {
  title?: string;
  onSuccess: () => void;
  onClose: () => void;
}

export function PinPrompt({ title, onSuccess, onClose }: PinPromptProps) {
  const t = useTranslate();
  const verifyParentalPin = useAppStore((s) => s.verifyParentalPin);
  const [entry, setEntry] = useState('');
  const [wrong, setWrong] = useState(false);
  const heading = title ?? t('pin.enter');

  // The check hashes the entry, so it settles later; the prompt waits for it.
  const submit = async () => {
    if (await verifyParentalPin(entry)) {
      onSuccess();
    } else {
      setWrong(true);
      setEntry('');
    }
  };

  return (
    <Modal title={heading} onClose={onClose} z={PIN_PROMPT_Z} width="w-80">
      <div className="mb-4 flex items-center gap-2">
        <Lock size={18} className="text-violet-400" />
        <h2 className="text-base font-semibold text-white">{heading}</h2>
      </div>
      <input
        autoFocus
        type="password"
        inputMode="numeric"
        maxLength={PIN_MAX_DIGITS}
        placeholder="••••"
        value={entry}
        onChange={(event) => {
          setEntry(event.target.value.replace(/\D/g, ''));
          setWrong(false);
        }}
        onKeyDown={(event) => {
          if (event.key === 'Enter') void submit();
        }}
        className="input text-center text-2xl tracking-[0.4em]"
      />
      {wrong && <p className="mt-2 text-sm text-red-400">{t('pin.wrong')}</p>}
      <div className="mt-5 grid grid-cols-2 gap-3">
        <button
          type="button"
          onClick={onClose}
          className="rounded-xl bg-white/5 py-2.5 text-sm text-neutral-300 hover:bg-white/10"
        >
          {t('common.cancel')}
        </button>
        <button
          type="button"
          disabled={entry.length < PIN_MIN_DIGITS}
          onClick={() => void submit()}
          className="rounded-xl bg-violet-600 py-2.5 text-sm font-semibold text-white hover:bg-violet-500 disabled:opacity-40"
        >
          Desbloquear
        </button>
      </div>
    </Modal>
  );
}
