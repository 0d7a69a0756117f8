// A small action of the home screen's footer.
import type { ReactNode } from 'react';

export function HomeFooterButton({ icon, label, onClick }: { icon: ReactNode; label: string; onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="flex items-center gap-1.5 tracking-wider text-neutral-500 uppercase hover:text-neutral-300"
    >
      {icon}
      {label}
    </button>
  );
}
