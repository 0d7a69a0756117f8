// How far a movie or an episode got, as resume, the watchdog and the episode cards judge it: the
// one watched share and the end of a timed item.
import type { EpisodeEntry, PlayerStatus, SeasonEntry } from '../api-types';

// At this share of the duration an item counts as watched.
export const WATCHED_FRACTION = 0.95;
// An item that ends this close to its duration has finished rather than broken off.
export const FINISHED_WITHIN_S = 30;

export interface Progress {
  position: number;
  duration: number;
}

// The progress a status shows of a timed item; null for live playback (a live HLS stream reports
// a duration too, and its entries would push the movies' positions out of the stored maps) and
// for a duration of 1 s or less.
export function timedProgress(status: PlayerStatus | null, isLive: boolean): Progress | null {
  if (!status || isLive) return null;
  const duration = status.duration ?? 0;
  if (!(duration > 1)) return null;
  return { position: status.time_pos ?? 0, duration };
}

export function isWatched({ position, duration }: Progress): boolean {
  return position >= WATCHED_FRACTION * duration;
}

// The same rule over a stored share of the duration (0 to 1).
export function isWatchedShare(fraction: number): boolean {
  return fraction >= WATCHED_FRACTION;
}

// Whether an item last seen at this progress ended at its end, not in its middle.
export function endedAtEnd({ position, duration }: Progress): boolean {
  return duration > 0 && position >= duration - FINISHED_WITHIN_S;
}

// The episode after this one across all seasons, in their order; null after the last or when it
// is not among them.
export function nextEpisode(seasons: SeasonEntry[], episodeId: string): EpisodeEntry | null {
  const episodes = seasons.flatMap((season) => season.episodes);
  const index = episodes.findIndex((ep) => ep.id === episodeId);
  return (index < 0 ? undefined : episodes[index + 1]) ?? null;
}
