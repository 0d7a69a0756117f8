// Rows, episodes and statuses the tests of playback play.
import type { ChannelRow, EpisodeEntry, PlayerStatus } from '../api-types';
import { channelRows } from './fake-api';

export const live = (overrides: Partial<ChannelRow> = {}): ChannelRow => ({ ...channelRows(1)[0]!, ...overrides });
export const movie = (url: string): ChannelRow => ({ ...channelRows(1, { contentType: 'movie' })[0]!, url });
export const episode = (id: string): EpisodeEntry => ({
  id, title: `E${id}`, episode_num: Number(id), url: `http://s/series/${id}.mp4`, image: null, plot: '', duration: '',
});
// The player active and playing at that position.
export const status = (time_pos: number, duration: number): PlayerStatus => ({
  active: true, paused: false, buffering: false, time_pos, duration, seekable: true, volume: 100, muted: false,
  audio_tracks: [], sub_tracks: [],
});

// The stored maps live for a whole test file, so every test takes addresses of its own.
let urls = 0;
export const freshUrl = () => `http://s/movie/${++urls}.mkv`;
// How many addresses freshUrl gave: a number no earlier test of the file took.
export const urlsTaken = () => urls;
