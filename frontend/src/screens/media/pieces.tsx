// Small parts of the media overlay: buttons, facts, cast badges and the synopsis.
import type { ReactNode } from 'react';
import { initials } from '../../components/initials';
import { useTranslate } from '../../i18n';
import { useAppStore } from '../../store';

export function PrimaryButton({ children, onClick, disabled = false }: { children: ReactNode; onClick: () => void; disabled?: boolean }) {
  return (
    <button
      type="button"
      onClick={onClick}
      disabled={disabled}
      className="flex h-12 items-center gap-2 rounded-xl bg-violet-600 px-6 text-sm font-semibold text-white hover:bg-violet-500 disabled:opacity-50"
    >
      {children}
    </button>
  );
}

// A button without an action.
export function SecondaryButton({ children }: { children: ReactNode }) {
  return (
    <button type="button" className="flex h-12 items-center gap-1 rounded-xl bg-white/10 px-5 text-sm text-white hover:bg-white/20">
      {children}
    </button>
  );
}

export function FactItem({ icon, children }: { icon: ReactNode; children: ReactNode }) {
  return (
    <span className="flex items-center gap-1.5 text-sm text-neutral-300">
      <span className="text-neutral-500">{icon}</span>
      {children}
    </span>
  );
}

export function PersonBadge({ name, role }: { name: string; role: string }) {
  return (
    <div className="flex w-24 flex-col items-center gap-1 text-center">
      <div className="flex h-16 w-16 items-center justify-center rounded-full bg-white/10 text-lg font-semibold text-white">
        {initials(name)}
      </div>
      <div className="w-full truncate text-xs text-white">{name}</div>
      <div className="text-[10px] tracking-wider text-neutral-500 uppercase">{role}</div>
    </div>
  );
}

export function Synopsis() {
  const t = useTranslate();
  const plot = useAppStore((s) => s.mediaInfo?.plot.trim() ?? '');
  const loading = useAppStore((s) => s.loadingInfo || s.loadingEpisodes);
  return (
    <p className="max-w-[672px] text-sm leading-relaxed text-neutral-300">
      {plot || t(loading ? 'detail.loadingInfo' : 'detail.noSynopsis')}
    </p>
  );
}
