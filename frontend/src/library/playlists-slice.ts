// The playlists and the selected one: their list and counts, adding, editing and deleting them,
// and their refresh, by hand or when the automatic update's time has come.
import { api } from '../api';
import type { ContentCounts, ImportProgress, PlaylistSummary } from '../api-types';
import { inBackground } from '../background';
import { errorKey } from '../errors';
import {
  forgetWatchProgress,
  markRefreshed,
  readLastRefresh,
  readSelectedPlaylistId,
  removeHiddenCategoriesOf,
  storeSelectedPlaylistId,
  watchProgressAddresses,
} from '../prefs';
import { ownSlice } from '../slice';
import type { AppState } from '../store';
import { playlistAddressesAmong } from './playlist-addresses';

export const HOUR_MS = 3_600_000;

export type OnImportProgress = (progress: ImportProgress) => void;

export interface PlaylistsSlice {
  playlists: PlaylistSummary[];
  counts: ContentCounts;
  refreshing: boolean;
  refreshError: string | null;
  selectedPlaylistId: number | null;

  init: () => Promise<void>;
  maybeAutoUpdate: () => Promise<void>;
  refreshActivePlaylist: () => Promise<void>;
  reloadCounts: () => Promise<void>;
  setPlaylist: (id: number) => void;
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
}

export const createPlaylistsSlice = ownSlice<AppState, PlaylistsSlice>((set, get) => {
  const start = (work: () => Promise<unknown>) => inBackground(work());

  // The selection of a new playlist after an add: stored, selected, then everything reloaded.
  const adopt = async (added: PlaylistSummary) => {
    markRefreshed(added.id);
    storeSelectedPlaylistId(added.id);
    set({ selectedPlaylistId: added.id });
    get().clearCategory(true);
    await get().init();
  };

  return {
    playlists: [],
    counts: { live: 0, movie: 0, series: 0, playlists: 0 },
    refreshing: false,
    refreshError: null,
    selectedPlaylistId: readSelectedPlaylistId(),

    init: async () => {
      const playlists = await api.listPlaylists();
      const current = get().selectedPlaylistId;
      const choice = playlists.some((p) => p.id === current) ? current : (playlists[0]?.id ?? null);
      storeSelectedPlaylistId(choice);
      set({ playlists, selectedPlaylistId: choice });
      get().showHiddenCategoriesOf(choice);
      // An add, or a delete of the selected playlist, can change the selection without setPlaylist.
      const live = get().lastLiveChannel;
      if (live && live.playlistId !== choice) get().forgetLastLive();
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

    reloadCounts: async () => {
      set({ counts: await api.getCounts(get().selectedPlaylistId) });
    },

    setPlaylist: (id) => {
      storeSelectedPlaylistId(id);
      set({ selectedPlaylistId: id });
      // Each slice resets what it owns for the new playlist.
      get().clearCategory();
      get().clearSelection({ channel: true, seasons: false });
      get().forgetLastLive();
      get().showHiddenCategoriesOf(id);
      start(get().stop);
      start(get().loadFavoriteKeys);
      start(get().reloadCounts);
      start(get().reloadCategories);
      start(get().reloadList);
    },

    addM3u: async (name, url, progress, importId) => {
      await adopt(await api.addM3uUrl(name, url, progress, importId));
    },

    addXtream: async (name, server, username, password, progress, importId) => {
      await adopt(await api.addXtream(name, server, username, password, progress, importId));
    },

    // What the page kept under the playlist's stream addresses goes with it (an Xtream address
    // holds the account's password), and so does its last live channel.
    deletePlaylist: async (id) => {
      const addresses = await playlistAddressesAmong(id, watchProgressAddresses());
      await api.deletePlaylist(id);
      forgetWatchProgress(addresses);
      get().forgetLastLive(id);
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
  };
});
