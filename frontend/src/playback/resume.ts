// Resume: where a movie or an episode starts again, and what is kept of how far it got. The
// prompt (a stored position past its threshold waits for the user's choice, from there or from
// the start), the positions saved while it plays and when it is left, the watched mark at the
// watched share, and the start of a retry.
import type { ChannelRow, EpisodeEntry } from '../api-types';
import { inBackground } from '../background';
import { clearResumePosition, getResumePosition, markWatched, saveResumePosition } from '../prefs';
import { ownSlice } from '../slice';
import type { AppState } from '../store';
import { isWatched, timedProgress, type Progress } from './progress';

// A stored position above this offers the resume prompt.
export const RESUME_PROMPT_MIN_S = 30;
// A retry resumes from a stored position above this.
export const RETRY_RESUME_MIN_S = 5;

export type ResumableItem =
  | { isEpisode: false; url: string; ch: ChannelRow }
  | { isEpisode: true; url: string; ep: EpisodeEntry; seriesName: string; playlistId: number | null };

export type PendingPlay = ResumableItem & { resume: number };

export interface ResumeSlice {
  // The position offered; the prompt shows while both this and pendingPlay are set.
  resumePrompt: number | null;
  pendingPlay: PendingPlay | null;

  // Offers the prompt for the item when its stored position calls for it; true when it did, and
  // the item then waits for resolveResume.
  offerResume: (item: ResumableItem) => boolean;
  resolveResume: (choice: 'resume' | 'restart') => void;
  // A play begins or playback stops: no prompt stays.
  dropResume: () => void;
  // The playlist goes: the prompt of an item of it goes too.
  dropResumeOf: (playlistId: number) => void;
  // The item playing is watched: its position forgotten, the episode finished.
  markCurrentWatched: () => void;
  // Stores the position of the item playing; at the watched share it is marked watched instead.
  saveProgress: (progress: Progress) => void;
}

export const createResumeSlice = ownSlice<AppState, ResumeSlice>((set, get) => ({
  resumePrompt: null,
  pendingPlay: null,

  offerResume: (item) => {
    const resume = getResumePosition(item.url);
    if (!(resume > RESUME_PROMPT_MIN_S)) return false;
    set({ pendingPlay: { ...item, resume }, resumePrompt: resume });
    return true;
  },

  resolveResume: (choice) => {
    const pending = get().pendingPlay;
    if (!pending) return;
    const start = choice === 'resume' ? pending.resume : 0;
    if (choice === 'restart') clearResumePosition(pending.url);
    set({ pendingPlay: null, resumePrompt: null });
    if (pending.isEpisode) inBackground(get().playEpisode(pending.seriesName, pending.ep, start));
    else inBackground(get().playChannel(pending.ch, start));
  },

  dropResume: () => {
    if (get().pendingPlay !== null || get().resumePrompt !== null) set({ pendingPlay: null, resumePrompt: null });
  },

  dropResumeOf: (playlistId) => {
    const pending = get().pendingPlay;
    const pendingOf = pending && (pending.isEpisode ? pending.playlistId : pending.ch.playlist_id);
    if (pendingOf === playlistId) get().dropResume();
  },

  markCurrentWatched: () => {
    const url = get().currentUrl;
    if (url !== null) {
      clearResumePosition(url);
      markWatched(url);
    }
    get().finishCurrentEpisode();
  },

  saveProgress: (progress) => {
    const url = get().currentUrl;
    if (url === null) return;
    if (isWatched(progress)) get().markCurrentWatched();
    else saveResumePosition(url, progress.position, progress.duration);
  },
}));

// The movie or episode playing is being left: its position is saved as it stands. At the watched
// share a stop marks it watched, and a play that takes its place (the home preview) only forgets
// the position.
export function saveLeftProgress(s: AppState, onStop: boolean): void {
  const progress = timedProgress(s.playerStatus, s.currentIsLive);
  if (!progress || s.currentUrl === null) return;
  if (onStop || !isWatched(progress)) s.saveProgress(progress);
  else clearResumePosition(s.currentUrl);
}

// Where a retry of the address starts: a live stream from its start, else from its stored position
// when past the threshold.
export function retryStart(url: string, isLive: boolean): number {
  const stored = isLive ? 0 : getResumePosition(url);
  return stored > RETRY_RESUME_MIN_S ? stored : 0;
}
