// What the user browses: playlists and counts, navigation, categories, the current list with its
// paging, favourites, the selected channel with its guide or details, the opened series, the refresh.
//
// List requests: every reloadList and loadMoreList takes a new request number; only the latest one
// may write the list, its paging fields and loadingList, so a reply that comes late is dropped.
import type { StateCreator } from 'zustand';
import { api } from '../api';
import type {
  ChannelQuery,
  ChannelRow,
  ContentCounts,
  ContentKind,
  EpgEntry,
  FavoriteInput,
  ImportProgress,
  MovieInfo,
  PlaylistSummary,
  SeasonEntry,
  SeriesRow,
} from '../api-types';
import { errorKey } from '../errors';
import { favoriteKey } from '../library/favorites';
import { hiddenGroupsFor, isHiddenGroup, withoutHiddenGroups } from '../library/hidden-groups';
import {
  clearLastLive,
  hiddenCategoriesOf,
  markRefreshed,
  readLastRefresh,
  readSelectedPlaylistId,
  removeHiddenCategoriesOf,
  storeSelectedPlaylistId,
} from '../prefs';
import { inBackground } from '../background';
import type { AppState } from './index';

export const PAGE_SIZE = 200;
export const SEARCH_DELAY_MS = 200;
export const HOUR_MS = 3_600_000;
// A failed page keeps the list busy this long, so the paging rule does not ask again at once.
export const PAGE_RETRY_DELAY_MS = 2_000;

export type NavId = 'home' | 'guide' | 'movies' | 'series';
export type ListMode = 'all' | 'favorites' | 'history';
export type OnImportProgress = (progress: ImportProgress) => void;

export const NAV_CONTENT_TYPE: Record<NavId, ContentKind> = {
  home: 'live',
  guide: 'live',
  movies: 'movie',
  series: 'series',
};

export interface LibrarySlice {
  playlists: PlaylistSummary[];
  counts: ContentCounts;
  activeNav: NavId;
  contentType: ContentKind;
  categories: string[];
  selectedChannel: ChannelRow | null;
  epg: EpgEntry[];
  loadingEpg: boolean;
  channels: ChannelRow[];
  series: SeriesRow[];
  loadingList: boolean;
  listHasMore: boolean;
  listOffset: number;
  refreshing: boolean;
  refreshError: string | null;
  selectedPlaylistId: number | null;
  selectedCategory: string | null;
  search: string;
  favoriteKeys: Set<string>;
  listMode: ListMode;
  openedSeries: SeriesRow | null;
  seasons: SeasonEntry[];
  loadingEpisodes: boolean;
  mediaInfo: MovieInfo | null;
  loadingInfo: boolean;

  init: () => Promise<void>;
  maybeAutoUpdate: () => Promise<void>;
  refreshActivePlaylist: () => Promise<void>;
  loadFavoriteKeys: () => Promise<void>;
  toggleFavorite: (fav: FavoriteInput) => Promise<void>;
  setListMode: (mode: ListMode) => void;
  clearHistory: () => Promise<void>;
  reloadCounts: () => Promise<void>;
  reloadCategories: () => Promise<void>;
  reloadList: () => Promise<void>;
  loadMoreList: () => Promise<void>;
  setNav: (id: NavId) => void;
  setContentType: (type: ContentKind) => void;
  selectChannel: (row: ChannelRow | null) => void;
  setPlaylist: (id: number) => void;
  setCategory: (title: string | null) => void;
  setSearch: (text: string) => void;
  // importId: the id a cancelAdd(importId) names to stop this import only.
  addM3u: (name: string, url: string, progress?: OnImportProgress, importId?: string) => Promise<void>;
  addXtream: (
    name: string,
    server: string,
    username: string,
    password: string,
    progress?: OnImportProgress,
    importId?: string,
  ) => Promise<void>;
  deletePlaylist: (id: number) => Promise<void>;
  renamePlaylist: (id: number, name: string) => Promise<void>;
  updatePlaylist: (
    id: number,
    name: string,
    url: string,
    username: string | null,
    password: string | null,
    progress?: OnImportProgress,
    importId?: string,
  ) => Promise<void>;
  openSeries: (row: SeriesRow) => Promise<void>;
  closeSeries: () => void;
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

export const createLibrarySlice: StateCreator<AppState, [], [], LibrarySlice> = (set, get) => {
  let listRequest = 0;
  let searchTimer: ReturnType<typeof setTimeout> | null = null;

  const start = (work: () => Promise<unknown>) => inBackground(work());

  // The selection of a new playlist after an add: stored, selected, then everything reloaded.
  const adopt = async (added: PlaylistSummary) => {
    markRefreshed(added.id);
    storeSelectedPlaylistId(added.id);
    set({ selectedPlaylistId: added.id, selectedCategory: null, listMode: 'all' });
    await get().init();
  };

  // Clears what belongs to one content type when another one (or home) takes the screen.
  const leaveContent = (): Partial<AppState> => ({
    selectedCategory: null,
    openedSeries: null,
    seasons: [],
    selectedChannel: null,
    listMode: 'all',
  });

  return {
    playlists: [],
    counts: { live: 0, movie: 0, series: 0, playlists: 0 },
    activeNav: 'home',
    contentType: 'live',
    categories: [],
    selectedChannel: null,
    epg: [],
    loadingEpg: false,
    channels: [],
    series: [],
    loadingList: false,
    listHasMore: false,
    listOffset: 0,
    refreshing: false,
    refreshError: null,
    selectedPlaylistId: readSelectedPlaylistId(),
    selectedCategory: null,
    search: '',
    favoriteKeys: new Set(),
    listMode: 'all',
    openedSeries: null,
    seasons: [],
    loadingEpisodes: false,
    mediaInfo: null,
    loadingInfo: false,

    init: async () => {
      const playlists = await api.listPlaylists();
      const current = get().selectedPlaylistId;
      const choice = playlists.some((p) => p.id === current) ? current : (playlists[0]?.id ?? null);
      storeSelectedPlaylistId(choice);
      set({ playlists, selectedPlaylistId: choice, hiddenCategories: hiddenCategoriesOf(choice) });
      // An add, or a delete of the selected playlist, can change the selection without setPlaylist.
      const live = get().lastLiveChannel;
      if (live && live.playlistId !== choice) {
        clearLastLive();
        set({ lastLiveChannel: null });
      }
      const s = get();
      await s.loadFavoriteKeys();
      await s.reloadCounts();
      await s.reloadCategories();
      await s.reloadList();
      start(get().maybeAutoUpdate);
    },

    maybeAutoUpdate: async () => {
      const { autoUpdateHours, selectedPlaylistId, refreshing } = get();
      if (autoUpdateHours === 0 || selectedPlaylistId === null || refreshing) return;
      const last = readLastRefresh()[String(selectedPlaylistId)] ?? 0;
      if (Date.now() - last >= autoUpdateHours * HOUR_MS) await get().refreshActivePlaylist();
    },

    // The playlist is taken when the refresh starts: a selection made meanwhile gets neither its
    // refresh time nor its error.
    refreshActivePlaylist: async () => {
      const { selectedPlaylistId: id, refreshing } = get();
      if (id === null || refreshing) return;
      set({ refreshing: true, refreshError: null });
      try {
        await api.refreshPlaylist(id);
        markRefreshed(id);
        if (get().selectedPlaylistId === id) {
          await get().reloadCounts();
          await get().reloadCategories();
          await get().reloadList();
        }
      } catch (error) {
        if (get().selectedPlaylistId === id) set({ refreshError: errorKey(error) });
      } finally {
        set({ refreshing: false });
      }
    },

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

    reloadCounts: async () => {
      set({ counts: await api.getCounts(get().selectedPlaylistId) });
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
        set({ contentType: 'live', ...leaveContent() });
        start(get().reloadCategories);
        start(get().reloadList);
        return;
      }
      get().setContentType(NAV_CONTENT_TYPE[id]);
    },

    setContentType: (type) => {
      set({ contentType: type, ...leaveContent() });
      start(get().stop);
      start(get().reloadCategories);
      start(get().reloadList);
    },

    selectChannel: (row) => {
      set({ selectedChannel: row, epg: [], loadingEpg: false, loadingInfo: false, mediaInfo: null });
      if (row === null) return;
      const s = get();
      if (s.contentType === 'live') {
        if (s.videoMode !== 'pip') set({ videoMode: 'preview' });
        start(() => get().playChannel(row));
      }
      const playlist = s.playlists.find((p) => p.id === row.playlist_id);
      if (playlist?.kind !== 'xtream') return;
      const stillSelected = () => get().selectedChannel?.id === row.id;
      if (s.contentType === 'live') {
        set({ loadingEpg: true });
        void api
          .getChannelEpg(row.playlist_id, row.url)
          .then((epg) => {
            if (stillSelected()) set({ epg });
          })
          .catch(() => undefined)
          .finally(() => {
            if (stillSelected()) set({ loadingEpg: false });
          });
      } else if (s.contentType === 'movie') {
        set({ loadingInfo: true });
        void api
          .getMovieInfo(row.playlist_id, row.url)
          .then((mediaInfo) => {
            if (stillSelected()) set({ mediaInfo });
          })
          .catch(() => undefined)
          .finally(() => {
            if (stillSelected()) set({ loadingInfo: false });
          });
      }
    },

    setPlaylist: (id) => {
      storeSelectedPlaylistId(id);
      clearLastLive();
      set({
        selectedPlaylistId: id,
        selectedCategory: null,
        openedSeries: null,
        selectedChannel: null,
        lastLiveChannel: null,
        hiddenCategories: hiddenCategoriesOf(id),
      });
      start(get().stop);
      start(get().loadFavoriteKeys);
      start(get().reloadCounts);
      start(get().reloadCategories);
      start(get().reloadList);
    },

    setCategory: (title) => {
      set({ selectedCategory: title, openedSeries: null, listMode: 'all' });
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

    addM3u: async (name, url, progress, importId) => {
      await adopt(await api.addM3uUrl(name, url, progress, importId));
    },

    addXtream: async (name, server, username, password, progress, importId) => {
      await adopt(await api.addXtream(name, server, username, password, progress, importId));
    },

    deletePlaylist: async (id) => {
      await api.deletePlaylist(id);
      removeHiddenCategoriesOf(id);
      if (get().selectedPlaylistId === id) set({ selectedPlaylistId: null });
      await get().init();
    },

    renamePlaylist: async (id, name) => {
      await api.renamePlaylist(id, name);
      await get().init();
    },

    updatePlaylist: async (id, name, url, username, password, progress, importId) => {
      await api.updatePlaylist(id, name, url, username, password, progress, importId);
      markRefreshed(id);
      await get().init();
    },

    openSeries: async (row) => {
      set({ openedSeries: row, seasons: [], mediaInfo: null, loadingEpisodes: true });
      const stillOpen = () => get().openedSeries?.id === row.id;
      try {
        const reply = await api.getSeriesEpisodes(row.playlist_id, row.series_id);
        if (stillOpen()) set({ seasons: reply.seasons, mediaInfo: reply.info });
      } catch {
        // no seasons and no details, and no message
      } finally {
        if (stillOpen()) set({ loadingEpisodes: false });
      }
    },

    closeSeries: () => set({ openedSeries: null, seasons: [], mediaInfo: null }),
  };
};
