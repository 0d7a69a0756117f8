// One row button of the category column.
import type { ReactNode } from 'react';
import { MarqueeText } from '../../components/MarqueeText';

export interface CategoryRowProps {
  icon: ReactNode;
  label: string;
  active: boolean;
  onClick: () => void;
}

export function CategoryRow({ icon, label, active, onClick }: CategoryRowProps) {
  const look = active
    ? 'bg-violet-600/20 text-white ring-1 ring-violet-500/40'
    : 'text-neutral-400 hover:bg-white/5 hover:text-neutral-200';
  return (
    <button
      type="button"
      onClick={onClick}
      aria-pressed={active}
      className={`group flex w-full items-center gap-2.5 rounded-lg px-3 py-2 text-left text-sm ${look}`}
    >
      <span className={`shrink-0 ${active ? 'text-violet-400' : 'text-neutral-500'}`}>{icon}</span>
      <MarqueeText text={label} className="min-w-0 flex-1" />
    </button>
  );
}
