// How far a movie or an episode got, as the plays, the watchdog and the episode cards judge it:
// the one watched share, the resume thresholds and the end of a timed item.
import type { EpisodeEntry, PlayerStatus, SeasonEntry } from '../api-types';

// At this share of the duration an item counts as watched.
export const WATCHED_FRACTION = 0.95;
// A stored position above this offers the resume prompt.
export const RESUME_PROMPT_MIN_S = 30;
// A retry resumes from a stored position above this.
export const RETRY_RESUME_MIN_S = 5;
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

export function offersResume(stored: number): boolean {
  return stored > RESUME_PROMPT_MIN_S;
}

// Where a retry starts from a stored position.
export function retryStart(stored: number): number {
  return stored > RETRY_RESUME_MIN_S ? stored : 0;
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
