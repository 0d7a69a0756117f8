import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from './App';
import { AUTO_REFRESH_CHECK_MS } from './screens/playlists';
import { useAppStore } from './store';
import { settle } from './test/deferred';
import { fakeApi, playlist, resetFakeApi } from './test/fake-api';

vi.mock('./api', async () => ({ api: (await import('./test/fake-api')).fakeApi }));

const initial = useAppStore.getState();

beforeEach(() => {
  resetFakeApi();
  fakeApi.listPlaylists.mockResolvedValue([playlist(1, 'm3u_url', 'Demo TV')]);
  useAppStore.setState({ ...initial, language: 'en' });
});
afterEach(() => vi.useRealTimers());

describe('App', () => {
  it('starts the library and sets the document language', async () => {
    render(<App />);
    await act(settle);
    expect(fakeApi.listPlaylists).toHaveBeenCalled();
    expect(useAppStore.getState().selectedPlaylistId).toBe(1);
    expect(document.documentElement.lang).toBe('en');
    act(() => useAppStore.setState({ language: 'es' }));
    expect(document.documentElement.lang).toBe('es');
  });

  it('opens the chooser, then the dialog in its place, and returns home without an edit target', async () => {
    render(<App />);
    await act(settle);
    fireEvent.click(screen.getByRole('button', { name: /Playlists/ }));
    expect(screen.getByText('Choose your playlist')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Edit playlist' }));
    expect(screen.queryByText('Choose your playlist')).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Edit playlist' })).toBeTruthy();
    await act(settle);
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByText('Welcome Back')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: /Playlists/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Add Playlist' }));
    expect(screen.getByRole('dialog', { name: 'Add playlist' })).toBeTruthy();
    expect(screen.getByRole('tab', { name: 'M3U URL' })).toBeTruthy();
  });

  it('shows the poster grid for movies and series, the channel list and details for live channels', async () => {
    render(<App />);
    await act(settle);
    act(() => useAppStore.getState().setNav('movies'));
    expect(screen.getByRole('grid')).toBeTruthy();
    expect(screen.queryByRole('listbox')).toBeNull();
    act(() => useAppStore.getState().setNav('guide'));
    expect(screen.getByRole('listbox')).toBeTruthy();
    expect(screen.getByText('Select a channel or series to see details')).toBeTruthy();
    await act(settle);
  });

  it('checks for an automatic refresh every 30 minutes', async () => {
    vi.useFakeTimers();
    const maybeAutoUpdate = vi.fn(() => Promise.resolve());
    useAppStore.setState({ maybeAutoUpdate, init: () => Promise.resolve() });
    render(<App />);
    await act(async () => vi.advanceTimersByTimeAsync(AUTO_REFRESH_CHECK_MS - 1));
    expect(maybeAutoUpdate).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(maybeAutoUpdate).toHaveBeenCalledOnce();
  });
});
