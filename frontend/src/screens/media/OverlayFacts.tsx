// The media overlay's facts, cast badges and synopsis.
import type { ReactNode } from 'react';
import { initials } from '../../components/initials';
import { useTranslate } from '../../i18n';
import { useAppStore } from '../../store';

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
