// What is open in detail: the selected channel or movie with its guide or details, and the opened
// series with its seasons.
import { api } from '../api';
import type { ChannelRow, EpgEntry, MovieInfo, SeasonEntry, SeriesRow } from '../api-types';
import { inBackground } from '../background';
import { ownSlice } from '../slice';
import type { AppState } from '../store';

export interface DetailSlice {
  selectedChannel: ChannelRow | null;
  epg: EpgEntry[];
  loadingEpg: boolean;
  openedSeries: SeriesRow | null;
  seasons: SeasonEntry[];
  loadingEpisodes: boolean;
  mediaInfo: MovieInfo | null;
  loadingInfo: boolean;

  selectChannel: (row: ChannelRow | null) => void;
  openSeries: (row: SeriesRow) => Promise<void>;
  closeSeries: () => void;
  // The browsing moved on: the opened series is closed, and as asked the selected channel and the
  // seasons are cleared too (the movie details stay for a channel still selected).
  clearSelection: (also: { channel: boolean; seasons: boolean }) => void;
}

export const createDetailSlice = ownSlice<AppState, DetailSlice>((set, get) => {
  const start = (work: () => Promise<unknown>) => inBackground(work());

  return {
    selectedChannel: null,
    epg: [],
    loadingEpg: false,
    openedSeries: null,
    seasons: [],
    loadingEpisodes: false,
    mediaInfo: null,
    loadingInfo: false,

    selectChannel: (row) => {
      set({ selectedChannel: row, epg: [], loadingEpg: false, loadingInfo: false, mediaInfo: null });
      if (row === null) return;
      const s = get();
      if (s.contentType === 'live') {
        if (s.videoMode !== 'pip') get().setVideoMode('preview');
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

    clearSelection: ({ channel, seasons }) =>
      set({
        openedSeries: null,
        ...(channel ? { selectedChannel: null } : {}),
        ...(seasons ? { seasons: [] } : {}),
      }),
  };
});
