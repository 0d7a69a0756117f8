// What the user browses: the section and content type, categories, the current list with its
// paging and search, favourites and history.
//
// List requests: every reloadList and loadMoreList takes a new request number; only the latest one
// may write the list, its paging fields and loadingList, so a reply that comes late is dropped.
import { api } from '../api';
import type { ChannelQuery, ChannelRow, ContentKind, FavoriteInput, SeriesRow } from '../api-types';
import { inBackground } from '../background';
import type { LastLiveChannel } from '../prefs';
import { ownSlice } from '../slice';
import type { AppState } from '../store';
import { favoriteKey } from './favorites';
import { hiddenGroupsFor, isHiddenGroup, withoutHiddenGroups } from './hidden-groups';

export const PAGE_SIZE = 200;
export const SEARCH_DELAY_MS = 200;
// A failed page keeps the list busy this long, so the paging rule does not ask again at once.
export const PAGE_RETRY_DELAY_MS = 2_000;

export type NavId = 'home' | 'guide' | 'movies' | 'series';
export type ListMode = 'all' | 'favorites' | 'history';

export const NAV_CONTENT_TYPE: Record<NavId, ContentKind> = {
  home: 'live',
  guide: 'live',
  movies: 'movie',
  series: 'series',
};

export interface BrowseSlice {
  activeNav: NavId;
  contentType: ContentKind;
  categories: string[];
  channels: ChannelRow[];
  series: SeriesRow[];
  loadingList: boolean;
  listHasMore: boolean;
  listOffset: number;
  selectedCategory: string | null;
  search: string;
  favoriteKeys: Set<string>;
  listMode: ListMode;

  loadFavoriteKeys: () => Promise<void>;
  toggleFavorite: (fav: FavoriteInput) => Promise<void>;
  setListMode: (mode: ListMode) => void;
  clearHistory: () => Promise<void>;
  reloadCategories: () => Promise<void>;
  reloadList: () => Promise<void>;
  loadMoreList: () => Promise<void>;
  setNav: (id: NavId) => void;
  setContentType: (type: ContentKind) => void;
  setCategory: (title: string | null) => void;
  setSearch: (text: string) => void;
  // No category any more (a playlist change, a newly hidden one); with showAll the whole list too.
  clearCategory: (showAll?: boolean) => void;
  // The home screen's live tile: the guide, on the last live channel when it may still be shown.
  goToLastLive: () => Promise<void>;
}

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// The query of the "all" list at an offset, from the state at the moment of the call.
function listQuery(state: AppState, offset: number): ChannelQuery {
  const search = state.search.trim();
  return {
    contentType: state.contentType,
    playlistId: state.selectedPlaylistId,
    group: state.selectedCategory,
    search: search === '' ? null : search,
    limit: PAGE_SIZE,
    offset,
  };
}

// The channel row a last-live record stands for when the list no longer holds it.
function rowOfLastLive(live: LastLiveChannel): ChannelRow {
  return {
    id: live.id,
    playlist_id: live.playlistId,
    name: live.name,
    url: live.url,
    logo: live.logo,
    group_title: live.groupTitle,
    tvg_id: null,
    content_type: 'live',
  };
}

export const createBrowseSlice = ownSlice<AppState, BrowseSlice>((set, get) => {
  let listRequest = 0;
  let searchTimer: ReturnType<typeof setTimeout> | null = null;

  const start = (work: () => Promise<unknown>) => inBackground(work());

  // Clears what belongs to one content type when another one (or home) takes the screen.
  const leaveContent = (contentType: ContentKind) => {
    set({ contentType, selectedCategory: null, listMode: 'all' });
    get().clearSelection({ channel: true, seasons: true });
  };

  return {
    activeNav: 'home',
    contentType: 'live',
    categories: [],
    channels: [],
    series: [],
    loadingList: false,
    listHasMore: false,
    listOffset: 0,
    selectedCategory: null,
    search: '',
    favoriteKeys: new Set(),
    listMode: 'all',

    loadFavoriteKeys: async () => {
      try {
        const keys = await api.favoriteKeys(get().selectedPlaylistId);
        set({ favoriteKeys: new Set(keys) });
      } catch {
        // the set stays as it was
      }
    },

    toggleFavorite: async (fav) => {
      const key = favoriteKey(fav.content_type, fav.ref);
      try {
        const wasFavorite = get().favoriteKeys.has(key);
        if (wasFavorite) await api.removeFavorite(fav.playlist_id, fav.content_type, fav.ref);
        else await api.addFavorite(fav);
        // From the set as it is now, so that toggles of other items meanwhile are kept.
        const keys = new Set(get().favoriteKeys);
        if (wasFavorite) keys.delete(key);
        else keys.add(key);
        set({ favoriteKeys: keys });
        if (get().listMode === 'favorites') start(get().reloadList);
      } catch {
        // the set and the list stay as they were
      }
    },

    setListMode: (mode) => {
      set({ listMode: mode, selectedCategory: null });
      start(get().reloadList);
    },

    clearHistory: async () => {
      await api.clearHistory().catch(() => undefined);
      if (get().listMode === 'history') start(get().reloadList);
    },

    reloadCategories: async () => {
      const { selectedPlaylistId, contentType } = get();
      set({ categories: await api.listCategories(selectedPlaylistId, contentType) });
    },

    reloadList: async () => {
      const request = ++listRequest;
      const latest = () => request === listRequest;
      set({ loadingList: true });
      const s = get();
      const { contentType, selectedPlaylistId: playlistId, listMode } = s;
      const hidden = hiddenGroupsFor(s, contentType);
      try {
        if (listMode !== 'all') {
          set({ listHasMore: false, listOffset: 0 });
          const favorites = listMode === 'favorites';
          if (contentType === 'series') {
            const rows = favorites
              ? await api.listFavoriteSeries(playlistId)
              : await api.listHistorySeries(playlistId);
            if (latest()) set({ series: withoutHiddenGroups(rows, hidden), channels: [] });
          } else {
            const rows = favorites
              ? await api.listFavoriteChannels(contentType, playlistId)
              : await api.listHistoryChannels(contentType, playlistId);
            if (latest()) set({ channels: withoutHiddenGroups(rows, hidden), series: [] });
          }
          return;
        }
        const query = listQuery(s, 0);
        if (contentType === 'series') {
          const rows = await api.listSeries(query);
          if (!latest()) return;
          set({
            series: withoutHiddenGroups(rows, hidden),
            channels: [],
            listHasMore: rows.length >= PAGE_SIZE,
            listOffset: PAGE_SIZE,
          });
        } else {
          const rows = await api.listChannels(query);
          if (!latest()) return;
          set({
            channels: withoutHiddenGroups(rows, hidden),
            series: [],
            listHasMore: rows.length >= PAGE_SIZE,
            listOffset: PAGE_SIZE,
          });
        }
      } finally {
        if (latest()) set({ loadingList: false });
      }
    },

    loadMoreList: async () => {
      const s = get();
      if (s.listMode !== 'all' || s.loadingList || !s.listHasMore) return;
      const request = ++listRequest;
      const latest = () => request === listRequest;
      set({ loadingList: true });
      const offset = s.listOffset;
      const query = listQuery(s, offset);
      const hidden = hiddenGroupsFor(s, s.contentType);
      const kept = <T extends { group_title: string | null }>(rows: T[]) =>
        rows.filter((row) => !isHiddenGroup(row.group_title, hidden));
      try {
        if (s.contentType === 'series') {
          const rows = await api.listSeries(query);
          if (!latest()) return;
          set({
            series: [...s.series, ...kept(rows)],
            listHasMore: rows.length >= PAGE_SIZE,
            listOffset: offset + PAGE_SIZE,
          });
        } else {
          const rows = await api.listChannels(query);
          if (!latest()) return;
          set({
            channels: [...s.channels, ...kept(rows)],
            listHasMore: rows.length >= PAGE_SIZE,
            listOffset: offset + PAGE_SIZE,
          });
        }
      } catch (error) {
        // Still busy through the pause: the list's paging rule runs again only when it ends.
        await delay(PAGE_RETRY_DELAY_MS);
        throw error;
      } finally {
        if (latest()) set({ loadingList: false });
      }
    },

    setNav: (id) => {
      set({ activeNav: id });
      if (id === 'home') {
        leaveContent('live');
        start(get().reloadCategories);
        start(get().reloadList);
        return;
      }
      get().setContentType(NAV_CONTENT_TYPE[id]);
    },

    setContentType: (type) => {
      leaveContent(type);
      start(get().stop);
      start(get().reloadCategories);
      start(get().reloadList);
    },

    setCategory: (title) => {
      set({ selectedCategory: title, listMode: 'all' });
      get().clearSelection({ channel: false, seasons: false });
      start(get().reloadList);
    },

    setSearch: (text) => {
      set({ search: text });
      if (searchTimer !== null) clearTimeout(searchTimer);
      searchTimer = setTimeout(() => {
        searchTimer = null;
        start(get().reloadList);
      }, SEARCH_DELAY_MS);
    },

    clearCategory: (showAll = false) => set({ selectedCategory: null, ...(showAll ? { listMode: 'all' } : {}) }),

    goToLastLive: async () => {
      set({ activeNav: 'guide', contentType: 'live', selectedCategory: null, listMode: 'all' });
      get().clearSelection({ channel: false, seasons: true });
      get().setVideoMode('preview');
      start(get().reloadCategories);
      await get().reloadList();
      const s = get();
      const live = s.lastLiveChannel;
      const foreign = live !== null && live.playlistId !== s.selectedPlaylistId;
      if (!live || foreign || isHiddenGroup(live.groupTitle, hiddenGroupsFor(s, 'live'))) {
        await get().stop();
        return;
      }
      const row = s.channels.find((channel) => channel.url === live.url);
      if (row?.group_title) {
        set({ selectedCategory: row.group_title });
        await get().reloadList();
      }
      get().selectChannel(row ?? rowOfLastLive(live));
    },
  };
});
