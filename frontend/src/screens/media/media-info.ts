// Values the media overlay derives from a title's details and the stored series progress.
import type { EpisodeEntry, SeasonEntry } from '../../api-types';
import { getSeriesProgress } from '../../prefs';

const MAX_CAST = 8;

// The first run of four digits, or null.
export function releaseYear(text: string | null | undefined): string | null {
  return text?.match(/\d{4}/)?.[0] ?? null;
}

// The names of a cast text split at commas and semicolons, at most eight.
export function castNames(text: string | null | undefined): string[] {
  return (text ?? '')
    .split(/[,;]/)
    .map((name) => name.trim())
    .filter((name) => name !== '')
    .slice(0, MAX_CAST);
}

export interface NextEpisode {
  episode: EpisodeEntry;
  season: number;
  resume: boolean;
}

// The episode the series' play button offers: the stored one to resume, the one after a finished
// one, or the first.
export function nextEpisode(seriesId: number, seasons: SeasonEntry[]): NextEpisode | null {
  const all = seasons.flatMap((s) => s.episodes.map((episode) => ({ episode, season: s.season })));
  const first = all[0];
  if (!first) return null;
  const progress = getSeriesProgress(seriesId);
  const index = progress ? all.findIndex((item) => item.episode.id === progress.episodeId) : -1;
  const stored = all[index];
  if (!progress || !stored) return { ...first, resume: false };
  if (progress.finished) return { ...(all[index + 1] ?? first), resume: false };
  return { ...stored, resume: true };
}
