// A vertical list of choices, one of them shown as chosen; a click reports the option's value.
import { Check } from 'lucide-react';
import { useTranslate } from '../../i18n';

export interface Option {
  value: string;
  label: string;
}

export interface OptionListProps {
  options: readonly Option[];
  value: string;
  onChange: (value: string) => void;
}

// Dotted labels are text keys; any other label shows as written.
const isKey = (label: string) => /^[a-z]+\.[A-Za-z0-9]+$/.test(label);

export function OptionList({ options, value, onChange }: OptionListProps) {
  const t = useTranslate();
  return (
    <div role="listbox" className="flex flex-col gap-1">
      {options.map((option) => {
        const chosen = option.value === value;
        return (
          <button
            key={option.value}
            type="button"
            role="option"
            aria-selected={chosen}
            onClick={() => onChange(option.value)}
            className={`flex items-center justify-between gap-3 rounded-xl px-3 py-2.5 text-left text-sm transition-colors ${
              chosen ? 'bg-violet-600/80 text-white' : 'bg-white/5 text-neutral-300 hover:bg-white/10'
            }`}
          >
            <span className="min-w-0 truncate">{isKey(option.label) ? t(option.label) : option.label}</span>
            <span
              className={`flex h-5 w-5 shrink-0 items-center justify-center rounded-md border ${
                chosen ? 'border-violet-500 bg-violet-500' : 'border-white/25'
              }`}
            >
              {chosen && <Check size={14} className="text-white" />}
            </span>
          </button>
        );
      })}
    </div>
  );
}
