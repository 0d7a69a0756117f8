// The time of day as the web view's locale writes it, refreshed every 30 s.
import { useEffect, useState } from 'react';

export const CLOCK_TICK_MS = 30_000;

export function formatClock(date: Date, twelveHour: boolean): string {
  return date.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit', hour12: twelveHour });
}

export function useClock(twelveHour: boolean): string {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), CLOCK_TICK_MS);
    return () => clearInterval(timer);
  }, []);
  return formatClock(now, twelveHour);
}
