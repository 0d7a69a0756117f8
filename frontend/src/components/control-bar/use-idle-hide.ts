// Controls that fade after a pause of the pointer: while enabled, shown again by every move or
// press and hidden once delayMs passed without one.
import { useEffect, useState } from 'react';

export function useIdleHide(enabled: boolean, delayMs: number): boolean {
  const [visible, setVisible] = useState(true);
  useEffect(() => {
    if (!enabled) return;
    let timer: ReturnType<typeof setTimeout>;
    const wake = () => {
      setVisible(true);
      clearTimeout(timer);
      timer = setTimeout(() => setVisible(false), delayMs);
    };
    wake();
    window.addEventListener('mousemove', wake);
    window.addEventListener('mousedown', wake);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('mousemove', wake);
      window.removeEventListener('mousedown', wake);
    };
  }, [enabled, delayMs]);
  return visible;
}
