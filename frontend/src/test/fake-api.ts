// A stand-in for `api`: every method a mock that answers at once with an empty reply, until a
// test gives it another answer. Tests install it with
//   vi.mock('<path>/api', async () => ({ api: (await import('<path>/test/fake-api')).fakeApi }));
import { vi, type Mock } from 'vitest';
import type { Api } from '../api';
import type { ChannelRow, PlaylistSummary, SeriesRow } from '../api-types';

type FakeApi = { [K in keyof Api]: Mock<Api[K]> };

function defaults(): { [K in keyof Api]: Api[K] } {
  const none = () => Promise.resolve(null);
  const list = <T>() => Promise.resolve([] as T[]);
  return {
    playUrl: none,
    stop: none,
    setVideoRect: none,
    setVideoOpacity: none,
    setPip: none,
    playerStatus: () => Promise.reject('no player'),
    setPause: none,
    setVolume: none,
    setMute: none,
    seek: none,
    setAudioTrack: none,
    setSubTrack: none,
    addM3uUrl: () => Promise.reject('not answered'),
    addXtream: () => Promise.reject('not answered'),
    cancelAdd: none,
    listPlaylists: () => list<PlaylistSummary>(),
    deletePlaylist: none,
    refreshPlaylist: none,
    renamePlaylist: none,
    getPlaylistSource: () => Promise.resolve({ kind: 'm3u_url', url: '', username: '', password: '' }),
    updatePlaylist: () => Promise.reject('not answered'),
    getCounts: () => Promise.resolve({ live: 0, movie: 0, series: 0, playlists: 0 }),
    getAccountInfo: () => Promise.resolve({ status: '', exp_date: null, is_trial: false }),
    listCategories: () => list<string>(),
    listChannels: () => list<ChannelRow>(),
    favoriteKeys: () => list<string>(),
    addFavorite: none,
    removeFavorite: none,
    listFavoriteChannels: () => list<ChannelRow>(),
    listFavoriteSeries: () => list<SeriesRow>(),
    addHistory: none,
    clearHistory: none,
    listHistoryChannels: () => list<ChannelRow>(),
    listHistorySeries: () => list<SeriesRow>(),
    listSeries: () => list<SeriesRow>(),
    getSeriesEpisodes: () =>
      Promise.resolve({
        info: { plot: '', cast: '', director: '', genre: '', release_date: '', duration: '', rating: '', backdrop: '' },
        seasons: [],
      }),
    getMovieInfo: () => Promise.reject('not answered'),
    getChannelEpg: () => Promise.resolve([]),
    getProxy: () => Promise.reject('not answered'),
    setProxy: none,
    exportDiagnostics: () => Promise.resolve(''),
  };
}

export const fakeApi = Object.fromEntries(
  Object.entries(defaults()).map(([name, answer]) => [name, vi.fn(answer)]),
) as unknown as FakeApi;

// Forgets the calls and every answer a test gave.
export function resetFakeApi(): void {
  const answers = defaults() as Record<string, (...args: never[]) => unknown>;
  for (const [name, mock] of Object.entries(fakeApi) as Array<[string, Mock]>) {
    mock.mockReset();
    mock.mockImplementation(answers[name]!);
  }
}

// Rows of a channel list: n channels named "<prefix> 000"…, in the groups given in turn.
export function channelRows(
  n: number,
  { prefix = 'Ch', groups = ['News'], start = 0, playlistId = 1, contentType = 'live' } = {},
): ChannelRow[] {
  return Array.from({ length: n }, (_, i) => {
    const k = start + i;
    return {
      id: k + 1,
      playlist_id: playlistId,
      name: `${prefix} ${String(k).padStart(3, '0')}`,
      url: `http://s/${contentType}/${k}.m3u8`,
      logo: null,
      group_title: groups[k % groups.length] ?? null,
      tvg_id: null,
      content_type: contentType,
    };
  });
}

export function playlist(id: number, kind: 'm3u_url' | 'xtream' = 'm3u_url', name = `Lista ${id}`): PlaylistSummary {
  return { id, name, kind, channel_count: 0, username: kind === 'xtream' ? 'user' : null };
}
