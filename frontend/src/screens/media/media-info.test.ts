import { beforeEach, describe, expect, it } from 'vitest';
import type { EpisodeEntry, SeasonEntry } from '../../api-types';
import { saveSeriesProgress } from '../../prefs';
import { castNames, nextEpisode, releaseYear } from './media-info';

const ep = (id: string, episode_num = Number(id)): EpisodeEntry => ({
  id, title: `E${id}`, episode_num, url: `http://s/e/${id}`, image: null, plot: '', duration: '',
});
const seasons: SeasonEntry[] = [
  { season: 1, episodes: [ep('1'), ep('2')] },
  { season: 2, episodes: [ep('3'), ep('4')] },
];

beforeEach(() => localStorage.clear());

describe('nextEpisode', () => {
  it.each([
    { name: 'no progress: the first', stored: null, id: '1', season: 1, resume: false },
    { name: 'a stored episode resumes', stored: ['4', false] as const, id: '4', season: 2, resume: true },
    { name: 'after a finished one, the next across seasons', stored: ['2', true] as const, id: '3', season: 2, resume: false },
    { name: 'after the last finished, the first again', stored: ['4', true] as const, id: '1', season: 1, resume: false },
    { name: 'an unknown stored id falls back to the first', stored: ['99', false] as const, id: '1', season: 1, resume: false },
  ])('$name', ({ stored, id, season, resume }) => {
    if (stored) saveSeriesProgress(7, stored[0], stored[1]);
    expect(nextEpisode(7, seasons)).toMatchObject({ episode: { id }, season, resume });
  });

  it('offers nothing without episodes', () => {
    expect(nextEpisode(7, [])).toBeNull();
    expect(nextEpisode(7, [{ season: 1, episodes: [] }])).toBeNull();
  });
});

describe('overlay facts', () => {
  it.each([
    ['2019-04-01', '2019'], ['released 1999', '1999'], ['19-4', null], ['', null], [undefined, null],
  ])('releaseYear(%s) is %s', (text, year) => {
    expect(releaseYear(text)).toBe(year);
  });

  it('keeps at most eight trimmed cast names split at commas and semicolons', () => {
    expect(castNames(' A , B;C;; D,E ,F;G,H, I')).toEqual(['A', 'B', 'C', 'D', 'E', 'F', 'G', 'H']);
  });
});
