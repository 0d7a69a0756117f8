// The media overlay's buttons: the main action and a plain one.
import type { ReactNode } from 'react';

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
