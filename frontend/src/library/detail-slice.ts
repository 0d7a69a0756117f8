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

  // A guide or details request for the row: its reply and its end apply only while the row is still
  // selected, so a reply that comes after another selection touches nothing; a failure is ignored.
  const whileSelected = <T>(
    row: ChannelRow,
    request: () => Promise<T>,
    loading: (on: boolean) => void,
    apply: (reply: T) => void,
  ) => {
    const stillSelected = () => get().selectedChannel?.id === row.id;
    loading(true);
    void request()
      .then((reply) => {
        if (stillSelected()) apply(reply);
      })
      .catch(() => undefined)
      .finally(() => {
        if (stillSelected()) loading(false);
      });
  };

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
      if (s.contentType === 'live') {
        const guide = () => api.getChannelEpg(row.playlist_id, row.url);
        whileSelected(row, guide, (on) => set({ loadingEpg: on }), (epg) => set({ epg }));
      } else if (s.contentType === 'movie') {
        const details = () => api.getMovieInfo(row.playlist_id, row.url);
        whileSelected(row, details, (on) => set({ loadingInfo: on }), (mediaInfo) => set({ mediaInfo }));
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
