import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { parsePinRecord } from '../../prefs';
import { useAppStore } from '../../store';
import { playlist } from '../../test/fake-api';
import { CategoryPanel } from './CategoryPanel';

const initial = useAppStore.getState();
const setCategory = vi.fn();
const setListMode = vi.fn();
const verifyParentalPin = vi.fn<(pin: string) => Promise<boolean>>();
const lists = (live: string[]) => ({ live, movie: [], series: [] });

beforeEach(() => {
  vi.clearAllMocks();
  useAppStore.setState({
    ...initial,
    language: 'en',
    playlists: [playlist(1, 'm3u_url', 'Demo TV')],
    selectedPlaylistId: 1,
    categories: ['Adult', 'Kids', 'News', 'Sport'],
    hiddenCategories: lists(['Sport']),
    lockedCategories: lists(['Adult', 'Sport']),
    parentalPin: parsePinRecord(btoa('1234')),
    parentalUnlocked: false,
    setCategory,
    setListMode,
    verifyParentalPin,
  });
});

const row = (name: string) => screen.getByRole('button', { name });

describe('CategoryPanel', () => {
  it('leaves hidden categories out, even locked ones, and has no history row for live channels', () => {
    render(<CategoryPanel />);
    expect(screen.queryByRole('button', { name: 'Sport' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'History' })).toBeNull();
    act(() => useAppStore.setState({ contentType: 'movie', categories: [] }));
    expect(row('History')).toBeTruthy();
    fireEvent.click(row('History'));
    expect(setListMode).toHaveBeenCalledWith('history');
  });

  it('asks for the PIN before a locked category and opens it after the right one', async () => {
    render(<CategoryPanel />);
    fireEvent.click(row('News'));
    expect(setCategory).toHaveBeenCalledWith('News');
    fireEvent.click(row('Adult'));
    expect(setCategory).toHaveBeenCalledOnce();
    expect(screen.getByRole('dialog', { name: 'Locked category' })).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('••••'), { target: { value: '1234' } });
    verifyParentalPin.mockResolvedValueOnce(true);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Desbloquear' })));
    expect(setCategory).toHaveBeenLastCalledWith('Adult');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('opens a listed locked category without a prompt while no PIN is set', () => {
    useAppStore.setState({ parentalPin: null });
    render(<CategoryPanel />);
    fireEvent.click(row('Adult'));
    expect(setCategory).toHaveBeenCalledWith('Adult');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('closes the prompt on Cancel without a selection', () => {
    render(<CategoryPanel />);
    fireEvent.click(row('Adult'));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(setCategory).not.toHaveBeenCalled();
  });

  it.each([
    ['favorites', null, 'Favorites'],
    ['history', null, 'History'],
    ['all', 'News', 'News'],
    ['all', null, 'Demo TV'],
  ] as const)('names the filter in the mode %s with the category %o: %s', (listMode, selectedCategory, filter) => {
    useAppStore.setState({ listMode, selectedCategory });
    render(<CategoryPanel />);
    expect(screen.getByText('Current Filter').nextElementSibling?.textContent).toBe(filter);
  });

  it('names all playlists when none is selected', () => {
    useAppStore.setState({ selectedPlaylistId: null });
    render(<CategoryPanel />);
    expect(screen.getByText('Current Filter').nextElementSibling?.textContent).toBe('All playlists');
  });
});
