// The frame of every modal dialog: a dimmed layer, the dialog box, focus kept inside, Escape first.
import { useEffect, useLayoutEffect, useRef, type ReactNode } from 'react';

const FOCUSABLE =
  'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), ' +
  '[href]:not([disabled]), [tabindex]:not([tabindex="-1"]):not([disabled])';

export const MODAL_Z = 60;

export function focusablesOf(box: HTMLElement): HTMLElement[] {
  return Array.from(box.querySelectorAll<HTMLElement>(FOCUSABLE));
}

export interface ModalProps {
  title: string;
  onClose: () => void;
  children: ReactNode;
  z?: number;
  width?: string;
  labelledBy?: string;
}

export function Modal({ title, onClose, children, z = MODAL_Z, width = 'w-[420px]', labelledBy }: ModalProps) {
  const boxRef = useRef<HTMLDivElement>(null);
  // The listener always closes through the latest render's onClose.
  const closeRef = useRef(onClose);
  useLayoutEffect(() => {
    closeRef.current = onClose;
  });

  useEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    focusablesOf(box)[0]?.focus();

    // Capture phase: the dialog sees each key before the page's other handlers.
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.stopPropagation();
        closeRef.current();
        return;
      }
      if (event.key !== 'Tab') return;
      const items = focusablesOf(box);
      const first = items[0];
      const last = items[items.length - 1];
      if (!first || !last) return;
      const active = document.activeElement;
      if (event.shiftKey) {
        if (active === first || !items.includes(active as HTMLElement)) {
          event.preventDefault();
          last.focus();
        }
      } else if (active === last) {
        event.preventDefault();
        first.focus();
      }
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => {
      window.removeEventListener('keydown', onKeyDown, true);
      opener?.focus();
    };
  }, []);

  return (
    <div
      className="fixed inset-0 flex items-center justify-center bg-black/60 p-6 backdrop-blur-[8px]"
      style={{ zIndex: z }}
      onClick={onClose}
    >
      <div
        ref={boxRef}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        aria-labelledby={labelledBy}
        className={`${width} max-w-full rounded-2xl border border-white/10 bg-neutral-900 p-6 shadow-2xl`}
        onClick={(event) => event.stopPropagation()}
      >
        {children}
      </div>
    </div>
  );
}
