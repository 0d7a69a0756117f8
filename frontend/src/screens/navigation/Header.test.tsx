import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../store';
import { playlist } from '../../test/fake-api';
import { Header } from './Header';
import { Sidebar } from './Sidebar';

const initial = useAppStore.getState();
const setSearch = vi.fn();
const setNav = vi.fn();

beforeEach(() => {
  useAppStore.setState({ ...initial, language: 'en', setSearch, setNav, search: 'ne' });
});
afterEach(() => {
  vi.useRealTimers();
  vi.clearAllMocks();
});

describe('Header', () => {
  it('hands every change of the field to the store', () => {
    render(<Header />);
    const field = screen.getByPlaceholderText('Search channels, movies, series...');
    expect((field as HTMLInputElement).value).toBe('ne');
    fireEvent.change(field, { target: { value: 'new' } });
    expect(setSearch).toHaveBeenCalledWith('new');
  });

  it('redraws the clock at once in the other format', () => {
    vi.useFakeTimers({ now: new Date(2024, 0, 1, 21, 5), toFake: ['Date', 'setInterval', 'clearInterval'] });
    render(<Header />);
    expect(screen.getByText(/^21:05$/)).toBeTruthy();
    act(() => useAppStore.setState({ timeFormat: '12h' }));
    expect(screen.getByText(/^0?9:05\s?PM$/i)).toBeTruthy();
  });
});

describe('Sidebar', () => {
  it('shows the selected playlist’s card, with the M3U line when it has no user name', () => {
    useAppStore.setState({ playlists: [playlist(1, 'm3u_url', 'Demo TV'), playlist(2, 'xtream', 'Cuenta')], selectedPlaylistId: 1 });
    const view = render(<Sidebar />);
    expect(screen.getByText('M3U playlist')).toBeTruthy();
    act(() => useAppStore.setState({ selectedPlaylistId: 2 }));
    view.rerender(<Sidebar />);
    expect(screen.getByText('user')).toBeTruthy();
    act(() => useAppStore.setState({ selectedPlaylistId: 9 }));
    expect(screen.queryByText('Cuenta')).toBeNull();
  });

  it('calls setNav also for the active item', () => {
    useAppStore.setState({ activeNav: 'guide' });
    render(<Sidebar />);
    fireEvent.click(screen.getByRole('button', { name: 'TV Guide' }));
    expect(setNav).toHaveBeenCalledWith('guide');
  });
});
