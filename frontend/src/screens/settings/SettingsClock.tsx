// The settings screen's clock: time, a dim dash and the date, renewed every 30 s.
import { useEffect, useState } from 'react';
import { useAppStore } from '../../store';

export const SETTINGS_CLOCK_TICK_MS = 30_000;

export function SettingsClock() {
  const twelveHour = useAppStore((s) => s.timeFormat === '12h');
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), SETTINGS_CLOCK_TICK_MS);
    return () => clearInterval(timer);
  }, []);
  const time = now.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit', hour12: twelveHour });
  const date = now.toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' });
  return (
    <span className="text-sm text-neutral-300">
      {time} <span className="text-neutral-600">—</span> {date}
    </span>
  );
}
