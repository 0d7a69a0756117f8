// Starts the library once, and checks every 30 minutes whether the selected playlist is due for
// its automatic refresh.
import { useEffect } from 'react';
import { inBackground } from '../../background';
import { useAppStore } from '../../store';

export const AUTO_REFRESH_CHECK_MS = 1_800_000;

export function useLibraryUpkeep(): void {
  const init = useAppStore((s) => s.init);
  const maybeAutoUpdate = useAppStore((s) => s.maybeAutoUpdate);

  useEffect(() => {
    inBackground(init());
  }, [init]);

  useEffect(() => {
    const timer = setInterval(() => inBackground(maybeAutoUpdate()), AUTO_REFRESH_CHECK_MS);
    return () => clearInterval(timer);
  }, [maybeAutoUpdate]);
}
