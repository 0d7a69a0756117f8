// The resume prompt: a movie or an episode with a stored position past the threshold waits for
// the user's choice before it plays, from that position or from the start.
import type { ChannelRow, EpisodeEntry } from '../api-types';
import { inBackground } from '../background';
import { clearResumePosition, getResumePosition } from '../prefs';
import { ownSlice } from '../slice';
import type { AppState } from '../store';
import { offersResume } from './progress';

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
}

export const createResumeSlice = ownSlice<AppState, ResumeSlice>((set, get) => ({
  resumePrompt: null,
  pendingPlay: null,

  offerResume: (item) => {
    const resume = getResumePosition(item.url);
    if (!offersResume(resume)) return false;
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
}));
