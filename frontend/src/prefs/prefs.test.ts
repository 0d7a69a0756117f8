import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  hiddenCategoriesOf,
  KEYS,
  markRefreshed,
  readAutoUpdateHours,
  readHiddenByList,
  readHomePreview,
  readLanguage,
  readLastLive,
  readLastRefresh,
  readLockedCategories,
  readSelectedPlaylistId,
  readStoredMuted,
  readStoredVolume,
  readStreamFormat,
  readTimeFormat,
  removeHiddenCategoriesOf,
  storeHiddenCategoriesOf,
  storeSelectedPlaylistId,
  storeVolume,
} from './index';

const empty = { live: [], movie: [], series: [] };

beforeEach(() => localStorage.clear());

// [key, stored text (null: absent), reader, value read]
const READS: Array<[string, string | null, () => unknown, unknown]> = [
  [KEYS.selectedPlaylistId, null, readSelectedPlaylistId, null],
  [KEYS.selectedPlaylistId, '', readSelectedPlaylistId, null],
  [KEYS.selectedPlaylistId, 'abc', readSelectedPlaylistId, null],
  [KEYS.selectedPlaylistId, '42', readSelectedPlaylistId, 42],
  [KEYS.autoUpdateHours, null, readAutoUpdateHours, 0],
  [KEYS.autoUpdateHours, 'abc', readAutoUpdateHours, 0],
  [KEYS.autoUpdateHours, '12', readAutoUpdateHours, 12],
  [KEYS.homePreview, null, readHomePreview, true],
  [KEYS.homePreview, 'yes', readHomePreview, true],
  [KEYS.homePreview, '0', readHomePreview, false],
  [KEYS.muted, 'true', readStoredMuted, false],
  [KEYS.muted, '1', readStoredMuted, true],
  [KEYS.volume, null, readStoredVolume, 100],
  [KEYS.volume, '150', readStoredVolume, 130],
  [KEYS.volume, '-5', readStoredVolume, 100],
  [KEYS.volume, 'abc', readStoredVolume, 100],
  [KEYS.volume, '', readStoredVolume, 100],
  [KEYS.volume, '0', readStoredVolume, 0],
  [KEYS.volume, '64', readStoredVolume, 64],
  [KEYS.language, null, readLanguage, 'es'],
  [KEYS.language, '', readLanguage, 'es'],
  [KEYS.language, 'fr', readLanguage, 'fr'],
  [KEYS.timeFormat, null, readTimeFormat, '24h'],
  [KEYS.timeFormat, '12h', readTimeFormat, '12h'],
  [KEYS.streamFormat, null, readStreamFormat, 'default'],
  [KEYS.streamFormat, 'mkv', readStreamFormat, 'mkv'],
  [KEYS.lastRefresh, '{"1": 5, "2": "x"}', readLastRefresh, { 1: 5 }],
  [KEYS.lastRefresh, 'null', readLastRefresh, {}],
  [KEYS.hiddenCategoriesByList, 'null', readHiddenByList, {}],
  [KEYS.hiddenCategoriesByList, 'not json', readHiddenByList, {}],
  [KEYS.lockedCategories, '{"live": ["A", 3], "movie": "x"}', () => readLockedCategories(KEYS.lockedCategories), { live: ['A'], movie: [], series: [] }],
  [KEYS.lockedCategories, '[]', () => readLockedCategories(KEYS.lockedCategories), empty],
  [KEYS.lastLive, '{"id": 1, "playlistId": 2, "url": "u", "name": "n"}', readLastLive, { id: 1, playlistId: 2, url: 'u', name: 'n', logo: null, groupTitle: null }],
  [KEYS.lastLive, '{"id": "1", "url": "u"}', readLastLive, null],
  [KEYS.lastLive, '{"playlistId": 2, "url": "u", "name": "n"}', readLastLive, { id: -1, playlistId: 2, url: 'u', name: 'n', logo: null, groupTitle: null }],
  [KEYS.lastLive, '"u"', readLastLive, null],
];

describe('reading keys', () => {
  it.each(READS)('%s holding %o reads as %o', (key, text, read, expected) => {
    if (text !== null) localStorage.setItem(key, text);
    expect(read()).toEqual(expected);
    // Reading never changes what is stored.
    expect(localStorage.getItem(key)).toBe(text);
  });
});

describe('writing keys', () => {
  it('stores and removes the selected playlist', () => {
    storeSelectedPlaylistId(17);
    expect(localStorage.getItem(KEYS.selectedPlaylistId)).toBe('17');
    storeSelectedPlaylistId(null);
    expect(localStorage.getItem(KEYS.selectedPlaylistId)).toBeNull();
  });

  it('stores the volume rounded', () => {
    storeVolume(63.5);
    expect(localStorage.getItem(KEYS.volume)).toBe('64');
  });

  it('changes one member of a map and keeps the others', () => {
    vi.useFakeTimers({ now: 9_000 });
    localStorage.setItem(KEYS.lastRefresh, '{"1": 5}');
    markRefreshed(2);
    vi.useRealTimers();
    expect(JSON.parse(localStorage.getItem(KEYS.lastRefresh)!)).toEqual({ 1: 5, 2: 9_000 });
  });

  it('keeps hidden categories per playlist, starting afresh over an unreadable map', () => {
    localStorage.setItem(KEYS.hiddenCategoriesByList, 'not json');
    expect(hiddenCategoriesOf(3)).toEqual(empty);
    storeHiddenCategoriesOf(3, { live: ['Adult'], movie: [], series: [] });
    storeHiddenCategoriesOf(4, { live: [], movie: ['Kids'], series: [] });
    expect(hiddenCategoriesOf(3)).toEqual({ live: ['Adult'], movie: [], series: [] });
    expect(hiddenCategoriesOf(null)).toEqual(empty);
    expect(hiddenCategoriesOf(5)).toEqual(empty);
    removeHiddenCategoriesOf(3);
    expect(Object.keys(readHiddenByList())).toEqual(['4']);
  });
});
