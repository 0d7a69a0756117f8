import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from '../../App';
import type { MovieInfo, SeriesRow } from '../../api-types';
import { markWatched, saveSeriesProgress } from '../../prefs';
import { useAppStore } from '../../store';
import { settle } from '../../test/deferred';
import { channelRows, fakeApi, playlist, resetFakeApi } from '../../test/fake-api';
import { MediaOverlay } from './MediaOverlay';

vi.mock('../../api', async () => ({ api: (await import('../../test/fake-api')).fakeApi }));

const initial = useAppStore.getState();
const info = (over: Partial<MovieInfo> = {}): MovieInfo => ({
  plot: ' A plot. ', cast: 'Ana, Bea; Carla', director: 'Dora', genre: '', release_date: '2021-05-01', duration: '1h 40m',
  rating: '  ', backdrop: '', ...over,
});
const show: SeriesRow = { id: 9, playlist_id: 1, series_id: 77, name: 'Show', cover: null, group_title: 'Drama' };

beforeEach(() => {
  localStorage.clear();
  resetFakeApi();
  fakeApi.listPlaylists.mockResolvedValue([playlist(1)]);
  useAppStore.setState({ ...initial, language: 'en' });
  // The grid lays out rows only where it has a size.
  Object.defineProperty(HTMLElement.prototype, 'clientWidth', { configurable: true, get: () => 1000 });
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get: () => 700 });
});
afterEach(() => {
  delete (HTMLElement.prototype as { clientWidth?: number }).clientWidth;
  delete (HTMLElement.prototype as { clientHeight?: number }).clientHeight;
});

describe('MediaOverlay', () => {
  it('opens when a poster is clicked and closes with its back button', async () => {
    const movies = channelRows(3, { contentType: 'movie', prefix: 'Film' });
    fakeApi.listChannels.mockResolvedValue(movies);
    render(<App />);
    await act(settle);
    act(() => useAppStore.getState().setNav('movies'));
    await act(settle);
    fireEvent.click(screen.getAllByText('Film 001')[0]!);
    await act(settle);
    expect(screen.getByRole('heading', { level: 1, name: 'Film 001' })).toBeTruthy();
    act(() => useAppStore.setState({ mediaInfo: info() }));
    expect(screen.getByText('A plot.')).toBeTruthy();
    expect(screen.getByText('2021')).toBeTruthy();
    expect(screen.getByText('Dora')).toBeTruthy();
    expect(screen.queryByText('Carla')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Return' }));
    expect(screen.queryByRole('heading', { level: 1, name: 'Film 001' })).toBeNull();
    expect(useAppStore.getState().selectedChannel).toBeNull();
  });

  it('offers the episode to continue and marks watched episodes', () => {
    const eps = ['1', '2', '3'].map((id) => ({
      id, title: `Ep ${id}`, episode_num: id === '1' ? 0 : Number(id), url: `http://s/e/${id}`, image: null, plot: '', duration: '',
    }));
    saveSeriesProgress(77, '1', true);
    markWatched('http://s/e/1');
    useAppStore.setState({
      contentType: 'series', openedSeries: show, mediaInfo: info(),
      seasons: [{ season: 1, episodes: eps.slice(0, 1) }, { season: 2, episodes: eps.slice(1) }],
    });
    render(<MediaOverlay />);
    expect(screen.getByRole('button', { name: /Watch S2 E2/ })).toBeTruthy();
    expect(screen.getByText('2 Seasons')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'Season 1' }));
    expect(screen.getByText('E?: Ep 1')).toBeTruthy();
    expect(screen.getByTestId('watched')).toBeTruthy();
    expect(screen.getByTestId('progress').style.width).toBe('100%');
  });
});
