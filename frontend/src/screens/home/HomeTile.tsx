// A shortcut tile of the home screen.
import type { ReactNode } from 'react';

export interface HomeTileProps {
  icon: ReactNode;
  // Tailwind classes of the icon square: the tint at 15 % behind, a light shade for the icon.
  tint: string;
  title: string;
  subtitle: string;
  onClick: () => void;
}

export function HomeTile({ icon, tint, title, subtitle, onClick }: HomeTileProps) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="flex min-h-0 flex-col justify-between gap-4 rounded-3xl border border-white/10 bg-white/[0.03] p-5 text-left transition-colors hover:border-violet-500/60 hover:bg-white/[0.06]"
    >
      <span className={`flex h-16 w-16 shrink-0 items-center justify-center rounded-2xl ${tint}`}>{icon}</span>
      <span>
        <span className="block text-base font-semibold text-white">{title}</span>
        <span className="block text-sm text-neutral-400">{subtitle}</span>
      </span>
    </button>
  );
}
