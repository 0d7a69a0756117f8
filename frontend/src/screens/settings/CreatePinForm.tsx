// Sets the parental PIN: two equal entries of 4 to 8 digits.
import { useState } from 'react';
import { PIN_MAX_DIGITS, PIN_MIN_DIGITS } from '../../components/PinPrompt';
import { useTranslate } from '../../i18n';
import { useAppStore } from '../../store';
import { inBackground } from '../../background';

const digitsOf = (text: string) => text.replace(/\D/g, '').slice(0, PIN_MAX_DIGITS);

export function CreatePinForm() {
  const t = useTranslate();
  const setParentalPin = useAppStore((s) => s.setParentalPin);
  const [pin, setPin] = useState('');
  const [repeat, setRepeat] = useState('');
  const [error, setError] = useState('');

  const create = () => {
    if (pin.length < PIN_MIN_DIGITS) setError('pin.minLength');
    else if (pin !== repeat) setError('pin.mismatch');
    else inBackground(setParentalPin(pin));
  };

  const field = (value: string, placeholder: string, onChange: (value: string) => void) => (
    <input
      type="password"
      inputMode="numeric"
      maxLength={PIN_MAX_DIGITS}
      placeholder={t(placeholder)}
      value={value}
      onChange={(event) => {
        onChange(digitsOf(event.target.value));
        setError('');
      }}
      className="input text-center tracking-[0.3em]"
    />
  );

  return (
    <div className="flex flex-col">
      <p className="mb-3 text-sm text-neutral-400">{t('pin.hint')}</p>
      {field(pin, 'pin.new', setPin)}
      <div className="mt-2">{field(repeat, 'pin.repeat', setRepeat)}</div>
      {error !== '' && <p className="mt-2 text-sm text-red-400">{t(error)}</p>}
      <button
        type="button"
        disabled={pin.length < PIN_MIN_DIGITS || repeat.length < PIN_MIN_DIGITS}
        onClick={create}
        className="mt-4 w-full rounded-xl bg-violet-600 py-2.5 text-sm font-semibold text-white hover:bg-violet-500 disabled:opacity-40"
      >
        {t('pin.create')}
      </button>
    </div>
  );
}
