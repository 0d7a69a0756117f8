// The playlists and the selected one: their list and counts, adding, editing and deleting them,
// and their refresh, by hand or when the automatic update's time has come.
import { api } from '../api';
import { inBackground } from '../background';
import { errorKey } from '../errors';
import type { ContentCounts, ImportProgress, PlaylistSource, PlaylistSummary } from '../api-types';
import {
  forgetRefreshed,
  forgetWatchProgress,
  markRefreshed,
  moveWatchProgress,
  readLastLive,
  readLastRefresh,
  readSelectedPlaylistId,
  removeHiddenCategoriesOf,
  storeSelectedPlaylistId,
  watchProgressAddresses,
} from '../prefs';
import { ownSlice } from '../slice';
import type { AppState } from '../store';
import { accountAddressAfterEdit, playlistAddressesAmong } from './playlist-addresses';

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

  // A row of the playlist held open (the selected channel or movie, the opened series and its
  // episodes) carries addresses the playlist no longer has after a delete or an edit.
  const closeRowsOf = (id: number) => {
    const { selectedChannel, openedSeries } = get();
    if (selectedChannel?.playlist_id === id || openedSeries?.playlist_id === id) {
      get().clearSelection({ channel: true, seasons: true });
    }
  };

  // An Xtream account's source before an edit, read only when the page keeps an address, or plays
  // or holds open a row of the playlist; null for an M3U list. A failed read fails the edit before
  // it starts.
  const accountBeforeEdit = async (id: number): Promise<PlaylistSource | null> => {
    const s = get();
    if (s.playlists.find((p) => p.id === id)?.kind === 'm3u_url') return null;
    const keeps =
      watchProgressAddresses().length > 0 ||
      readLastLive()?.playlistId === id ||
      s.lastLiveChannel?.playlistId === id ||
      s.currentPlaylistId === id ||
      s.pendingPlay !== null ||
      s.selectedChannel?.playlist_id === id ||
      s.openedSeries?.playlist_id === id;
    if (!keeps) return null;
    const source = await api.getPlaylistSource(id);
    return source.kind === 'xtream' ? source : null;
  };

  // After an edit of the account that changed its addresses: what plays from it ends (its position
  // saved) and its rows held open close; every entry kept under its old addresses moves to its new
  // one or goes, none staying under the old password. When the new source cannot be read, they go.
  const readdressAccount = async (id: number, before: PlaylistSource) => {
    const after = await api.getPlaylistSource(id).catch(() => null);
    if (after?.url === before.url && after.username === before.username && after.password === before.password) return;
    const addressAfter = (url: string) => accountAddressAfterEdit(url, before, after);
    await get().stopPlaylist(id, true);
    closeRowsOf(id);
    moveWatchProgress(watchProgressAddresses().map((url) => [url, addressAfter(url)] as const));
    get().moveLastLive(id, addressAfter);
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

    // What plays from the playlist ends first, its position unsaved, so that nothing is stored
    // under its addresses once they are found. What the page kept under them goes with it (an
    // Xtream address holds the account's password), and so do its last live channel, its rows held
    // open and every stored entry of its id.
    deletePlaylist: async (id) => {
      await get().stopPlaylist(id, false);
      const addresses = await playlistAddressesAmong(id, watchProgressAddresses());
      await api.deletePlaylist(id);
      forgetWatchProgress(addresses);
      get().forgetLastLive(id);
      closeRowsOf(id);
      removeHiddenCategoriesOf(id);
      forgetRefreshed(id);
      if (get().selectedPlaylistId === id) set({ selectedPlaylistId: null });
      await get().init();
    },

    renamePlaylist: async (id, name) => {
      await api.renamePlaylist(id, name);
      await get().init();
    },

    updatePlaylist: async (id, name, url, username, password, progress, importId) => {
      const account = await accountBeforeEdit(id);
      await api.updatePlaylist(id, name, url, username, password, progress, importId);
      markRefreshed(id);
      if (account) await readdressAccount(id, account);
      await get().init();
    },
  };
});
