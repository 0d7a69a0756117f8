// The small grey line under a panel's list; its texts are fixed and shown untranslated.
import type { ReactNode } from 'react';

export function Hint({ children }: { children: ReactNode }) {
  return <p className="mt-3 text-[12px] leading-snug text-neutral-500">{children}</p>;
}
