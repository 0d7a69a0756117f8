import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SeriesRow } from '../../api-types';
import { useAppStore } from '../../store';
import { channelRows } from '../../test/fake-api';
import { PosterGrid } from './PosterGrid';

const initial = useAppStore.getState();
const selectChannel = vi.fn();
const openSeries = vi.fn(() => Promise.resolve());
const clearHistory = vi.fn(() => Promise.resolve());
const loadMoreList = vi.fn(() => Promise.resolve());
const show = (n: number): SeriesRow[] =>
  Array.from({ length: n }, (_, i) => ({ id: i + 1, playlist_id: 1, series_id: 100 + i, name: `Show ${i}`, cover: null, group_title: null }));

beforeEach(() => {
  // 1000 px: five columns of 171.2 px, rows 324.8 px apart; 700 px tall: three rows in view.
  Object.defineProperty(HTMLElement.prototype, 'clientWidth', { configurable: true, get: () => 1000 });
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get: () => 700 });
  useAppStore.setState({ ...initial, language: 'en', contentType: 'movie', selectChannel, openSeries, clearHistory, loadMoreList });
});
afterEach(() => {
  delete (HTMLElement.prototype as { clientWidth?: number }).clientWidth;
  delete (HTMLElement.prototype as { clientHeight?: number }).clientHeight;
  vi.clearAllMocks();
});

describe('PosterGrid', () => {
  it('sets no outline of its own on the grid, so the page-wide focus ring shows on keyboard focus', () => {
    useAppStore.setState({ channels: channelRows(3, { contentType: 'movie' }) });
    render(<PosterGrid />);
    const grid = screen.getByRole('grid', { name: 'All movies' });
    expect(grid.style.outline).toBe('');
    expect(grid.style.outlineStyle).toBe('');
  });

  it('lays the posters out in rows of five, placed by the row height', () => {
    useAppStore.setState({ channels: channelRows(12, { contentType: 'movie', groups: ['Drama'] }) });
    render(<PosterGrid />);
    const grid = screen.getByRole('grid', { name: 'All movies' });
    const rows = Array.from(grid.firstElementChild!.children) as HTMLElement[];
    expect(rows).toHaveLength(3);
    expect(parseFloat(/translateY\((.*)px\)/.exec(rows[1]!.style.transform)![1]!)).toBeCloseTo(324.8);
    expect(rows[2]!.children).toHaveLength(2);
    expect(screen.getByText('12 resultados')).toBeTruthy();
  });

  it('names a movie without group as a movie and follows the language', () => {
    const rows = channelRows(2, { contentType: 'movie' });
    rows[0]!.group_title = null;
    rows[1]!.group_title = '';
    useAppStore.setState({ channels: rows });
    render(<PosterGrid />);
    expect(screen.getAllByText('Movie')).toHaveLength(1);
    act(() => useAppStore.setState({ language: 'es' }));
    expect(screen.getAllByText('Película')).toHaveLength(1);
  });

  it('opens a series, shows its name in the empty poster, and the heart does not open it', () => {
    useAppStore.setState({ contentType: 'series', series: show(3) });
    render(<PosterGrid />);
    expect(screen.getAllByText('Show 1')).toHaveLength(2);
    fireEvent.click(screen.getAllByRole('button', { name: 'Add to favorites' })[0]!);
    expect(openSeries).not.toHaveBeenCalled();
    fireEvent.click(screen.getAllByText('Show 1')[0]!);
    expect(openSeries).toHaveBeenCalledWith(useAppStore.getState().series[1]);
    expect(screen.getAllByText('Series')).toHaveLength(3);
  });

  it('moves the cursor by a row of columns and activates with Enter', () => {
    useAppStore.setState({ channels: channelRows(12, { contentType: 'movie' }) });
    render(<PosterGrid />);
    const grid = screen.getByRole('grid');
    fireEvent.keyDown(grid, { key: 'ArrowRight' });
    fireEvent.keyDown(grid, { key: 'ArrowDown' });
    fireEvent.keyDown(grid, { key: 'Enter' });
    expect(selectChannel).toHaveBeenCalledWith(useAppStore.getState().channels[5]);
    fireEvent.keyDown(grid, { key: 'ArrowDown' });
    fireEvent.keyDown(grid, { key: 'ArrowDown' });
    fireEvent.keyDown(grid, { key: 'Enter' });
    expect(selectChannel).toHaveBeenLastCalledWith(useAppStore.getState().channels[11]);
  });

  it('offers "Limpiar" in a history with items only, and says so when empty', () => {
    useAppStore.setState({ listMode: 'history', channels: [] });
    const view = render(<PosterGrid />);
    expect(screen.getByText('Nothing watched yet. What you play will show up here.')).toBeTruthy();
    expect(screen.queryByText('Limpiar')).toBeNull();
    act(() => useAppStore.setState({ channels: channelRows(1, { contentType: 'movie' }) }));
    view.rerender(<PosterGrid />);
    fireEvent.click(screen.getByText('Limpiar'));
    expect(clearHistory).toHaveBeenCalledOnce();
  });

  it('asks for the next page once one of the last three rows is rendered', () => {
    // 200 movies in five columns: 40 rows; three in view and three more rendered at first.
    useAppStore.setState({ channels: channelRows(200, { contentType: 'movie' }), listHasMore: true });
    render(<PosterGrid />);
    expect(loadMoreList).not.toHaveBeenCalled();
    const grid = screen.getByRole('grid');
    act(() => {
      grid.scrollTop = 34 * 324.8 - 700 + 1;
      fireEvent.scroll(grid);
    });
    expect(loadMoreList).toHaveBeenCalledOnce();
  });
});
