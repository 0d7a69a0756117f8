// The programme guide as the detail panel shows it: the programme on air, the ones after it, times.
import type { EpgEntry } from '../../api-types';

export const UPCOMING_SHOWN = 4;

export interface GuideView {
  current: EpgEntry | null;
  upcoming: EpgEntry[];
}

// From the entries in any order and the clock in Unix seconds (read anew at each call, so each
// render moves on to the programme now on air). A flag from the provider wins over the times; the
// store's list is not reordered.
export function guideAt(entries: readonly EpgEntry[], now = Date.now() / 1000): GuideView {
  const sorted = [...entries].sort((a, b) => a.start - b.start);
  const current = sorted.find((e) => e.now) ?? sorted.find((e) => e.start <= now && now < e.end) ?? null;
  const after = current ? current.start : now;
  return { current, upcoming: sorted.filter((e) => e.start > after) };
}

// The local time of a Unix second as the locale writes hours and minutes; "—:—" for none.
export function formatGuideTime(seconds: number | null | undefined): string {
  if (!seconds) return '—:—';
  return new Date(seconds * 1000).toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
}

// Whole minutes, halves rounded up, never below 0.
export function programmeMinutes(entry: EpgEntry): number {
  return Math.max(0, Math.floor((entry.end - entry.start) / 60 + 0.5));
}
