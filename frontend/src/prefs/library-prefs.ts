// Stored library choices: the selected playlist, refresh times, hidden and locked categories, the last live channel.
import type { ContentKind } from '../api-types';
import { KEYS } from './keys';
import {
  isFiniteNumber,
  isPlainObject,
  readJson,
  readText,
  removeKey,
  writeText,
} from './storage';

export function readSelectedPlaylistId(): number | null {
  const text = readText(KEYS.selectedPlaylistId);
  if (text === null || text.trim() === '') return null;
  const id = Number(text);
  return Number.isFinite(id) ? id : null;
}

export function storeSelectedPlaylistId(id: number | null): void {
  if (id === null) removeKey(KEYS.selectedPlaylistId);
  else writeText(KEYS.selectedPlaylistId, String(id));
}

// Playlist id (decimal text) to the time of its last successful refresh, add or update (ms).
export function readLastRefresh(): Record<string, number> {
  const stored = readJson(KEYS.lastRefresh);
  const map: Record<string, number> = {};
  if (!isPlainObject(stored)) return map;
  for (const [id, at] of Object.entries(stored)) {
    if (isFiniteNumber(at)) map[id] = at;
  }
  return map;
}

export function markRefreshed(id: number): void {
  const map = readLastRefresh();
  map[String(id)] = Date.now();
  writeText(KEYS.lastRefresh, JSON.stringify(map));
}

// A map keyed by playlist id without that playlist's member, written back only when it had one.
function removeMemberOf<V>(key: string, map: Record<string, V>, id: number): void {
  if (!(String(id) in map)) return;
  delete map[String(id)];
  writeText(key, JSON.stringify(map));
}

// A deleted playlist's refresh time goes with it.
export function forgetRefreshed(id: number): void {
  removeMemberOf(KEYS.lastRefresh, readLastRefresh(), id);
}

// Category titles for each kind of content: a playlist's hidden ones, the locked ones.
export type CategoryLists = Record<ContentKind, string[]>;

export function emptyCategoryLists(): CategoryLists {
  return { live: [], movie: [], series: [] };
}

function titlesOf(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((t): t is string => typeof t === 'string') : [];
}

function categoryListsOf(value: unknown): CategoryLists {
  if (!isPlainObject(value)) return emptyCategoryLists();
  return {
    live: titlesOf(value.live),
    movie: titlesOf(value.movie),
    series: titlesOf(value.series),
  };
}

// The whole map: playlist id (decimal text) to that playlist's hidden categories.
export function readHiddenByList(): Record<string, CategoryLists> {
  const stored = readJson(KEYS.hiddenCategoriesByList);
  const map: Record<string, CategoryLists> = {};
  if (!isPlainObject(stored)) return map;
  for (const [id, lists] of Object.entries(stored)) map[id] = categoryListsOf(lists);
  return map;
}

export function hiddenCategoriesOf(id: number | null): CategoryLists {
  if (id === null) return emptyCategoryLists();
  return readHiddenByList()[String(id)] ?? emptyCategoryLists();
}

// Reads the map, replaces one playlist's entry and writes the map back whole.
export function storeHiddenCategoriesOf(id: number, lists: CategoryLists): void {
  const map = readHiddenByList();
  map[String(id)] = lists;
  writeText(KEYS.hiddenCategoriesByList, JSON.stringify(map));
}

export function removeHiddenCategoriesOf(id: number): void {
  removeMemberOf(KEYS.hiddenCategoriesByList, readHiddenByList(), id);
}

export function readLockedCategories(key: string): CategoryLists {
  return categoryListsOf(readJson(key));
}

export function storeLockedCategories(lists: CategoryLists): void {
  writeText(KEYS.lockedCategories, JSON.stringify(lists));
}

export interface LastLiveChannel {
  id: number;
  playlistId: number;
  url: string;
  name: string;
  logo: string | null;
  groupTitle: string | null;
}

function textOrNull(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

// A record without a readable id is kept, under the id −1.
const UNKNOWN_CHANNEL_ID = -1;

export function readLastLive(): LastLiveChannel | null {
  const stored = readJson(KEYS.lastLive);
  if (!isPlainObject(stored)) return null;
  const { id, playlistId, url, name } = stored;
  if (!isFiniteNumber(playlistId)) return null;
  if (typeof url !== 'string' || typeof name !== 'string') return null;
  return {
    id: isFiniteNumber(id) ? id : UNKNOWN_CHANNEL_ID,
    playlistId,
    url,
    name,
    logo: textOrNull(stored.logo),
    groupTitle: textOrNull(stored.groupTitle),
  };
}

export function storeLastLive(channel: LastLiveChannel): void {
  const { id, playlistId, url, name, logo, groupTitle } = channel;
  writeText(KEYS.lastLive, JSON.stringify({ id, playlistId, url, name, logo, groupTitle }));
}

export function clearLastLive(): void {
  removeKey(KEYS.lastLive);
}
