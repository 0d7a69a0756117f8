// Resume positions, series progress and watched marks: the three maps that playback changes every few seconds.
import { DebouncedMap } from './debounced-map';
import { KEYS } from './keys';
import { isFiniteNumber, isPlainObject } from './storage';

export interface ResumeEntry {
  pos: number;
  dur: number;
  at: number;
}

export interface SeriesProgress {
  episodeId: string;
  finished: boolean;
  at: number;
}

const numberOr0 = (value: unknown): number => (isFiniteNumber(value) ? value : 0);

const resume = new DebouncedMap<ResumeEntry>({
  key: KEYS.resume,
  parse: (raw) =>
    isPlainObject(raw) && isFiniteNumber(raw.pos)
      ? { pos: raw.pos, dur: numberOr0(raw.dur), at: numberOr0(raw.at) }
      : null,
  timeOf: (entry) => entry.at,
});

const seriesProgress = new DebouncedMap<SeriesProgress>({
  key: KEYS.seriesProgress,
  parse: (raw) =>
    isPlainObject(raw) && typeof raw.episodeId === 'string'
      ? { episodeId: raw.episodeId, finished: raw.finished === true, at: numberOr0(raw.at) }
      : null,
  timeOf: (entry) => entry.at,
});

const watched = new DebouncedMap<number>({
  key: KEYS.watched,
  parse: (raw) => (isFiniteNumber(raw) ? raw : null),
  timeOf: (at) => at,
});

// No change is lost when the window closes.
if (typeof window !== 'undefined') {
  window.addEventListener('beforeunload', () => {
    resume.flush();
    seriesProgress.flush();
    watched.flush();
  });
}

export function getResumePosition(url: string): number {
  if (!url) return 0;
  return resume.get(url)?.pos ?? 0;
}

export function saveResumePosition(url: string, pos: number, dur: number): void {
  if (!url || !(pos > 0) || !Number.isFinite(pos)) return;
  resume.set(url, { pos, dur, at: Date.now() });
}

export function clearResumePosition(url: string): void {
  resume.delete(url);
}

export function markWatched(url: string): void {
  if (!url) return;
  watched.set(url, Date.now());
}

// 1 for a watched URL, else position / duration clamped to 0..1, else 0.
export function watchFraction(url: string): number {
  if (!url) return 0;
  if (watched.has(url)) return 1;
  const entry = resume.get(url);
  if (!entry || !(entry.dur > 0)) return 0;
  return Math.min(1, Math.max(0, entry.pos / entry.dur));
}

// The stream addresses that resume positions and watched marks are kept under.
export function watchProgressAddresses(): string[] {
  return [...new Set([...resume.names(), ...watched.names()])];
}

// Moves the positions and marks of addresses to their new ones (null forgets them), written at
// once: an address can hold an account's password. Where the new address holds an entry already,
// the later of the two stays.
export function moveWatchProgress(moves: Iterable<readonly [string, string | null]>): void {
  for (const [from, to] of moves) {
    if (to === from) continue;
    const position = resume.get(from);
    const mark = watched.get(from);
    resume.delete(from);
    watched.delete(from);
    if (to === null) continue;
    const held = resume.get(to);
    if (position && !(held && held.at > position.at)) resume.set(to, position);
    if (mark !== undefined && !((watched.get(to) ?? -Infinity) > mark)) watched.set(to, mark);
  }
  resume.flush();
  watched.flush();
}

export function forgetWatchProgress(urls: Iterable<string>): void {
  moveWatchProgress(Array.from(urls, (url) => [url, null] as const));
}

export function getSeriesProgress(seriesId: number | string | null): SeriesProgress | null {
  if (seriesId === null) return null;
  return seriesProgress.get(String(seriesId)) ?? null;
}

export function saveSeriesProgress(
  seriesId: number | string | null,
  episodeId: string,
  finished: boolean,
): void {
  if (seriesId === null) return;
  seriesProgress.set(String(seriesId), { episodeId, finished, at: Date.now() });
}
