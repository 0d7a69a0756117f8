import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../store';
import { deferred } from '../../test/deferred';
import { playlist } from '../../test/fake-api';
import { PlaylistChooser } from './PlaylistChooser';

const initial = useAppStore.getState();
const setPlaylist = vi.fn();
const deletePlaylist = vi.fn<(id: number) => Promise<void>>();

beforeEach(() => {
  vi.clearAllMocks();
  useAppStore.setState({
    ...initial,
    language: 'en',
    playlists: [1, 2, 3, 4, 5, 6].map((id) => playlist(id, id === 2 ? 'xtream' : 'm3u_url', `Lista ${id}`)),
    selectedPlaylistId: 2,
    setPlaylist,
    deletePlaylist,
  });
});

const card = (name: string) => screen.getByText(name, { selector: 'span' }).closest('.group') as HTMLElement;

describe('PlaylistChooser', () => {
  it('selects a playlist and closes; reuses the first gradient for the sixth card', () => {
    const onClose = vi.fn();
    render(<PlaylistChooser onClose={onClose} onAdd={() => undefined} onEdit={() => undefined} />);
    expect(within(card('Lista 2')).getByText('Xtream · 0 canales')).toBeTruthy();
    expect(screen.getByText('L6').className).toBe(screen.getByText('L1').className);
    expect(screen.getByText('L5').className).not.toBe(screen.getByText('L1').className);
    fireEvent.click(screen.getByText('Lista 3', { selector: 'span' }));
    expect(setPlaylist).toHaveBeenCalledWith(3);
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('keeps one card in confirmation and marks the one being removed', async () => {
    const removal = deferred<void>();
    deletePlaylist.mockReturnValueOnce(removal.promise);
    render(<PlaylistChooser onClose={() => undefined} onAdd={() => undefined} onEdit={() => undefined} />);
    fireEvent.click(within(card('Lista 1')).getByRole('button', { name: 'Remove playlist' }));
    expect(screen.getByText('¿Quitar «Lista 1»?')).toBeTruthy();
    fireEvent.click(within(card('Lista 4')).getByRole('button', { name: 'Remove playlist' }));
    expect(screen.queryByText('¿Quitar «Lista 1»?')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    expect(deletePlaylist).toHaveBeenCalledWith(4);
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Removing…' }).disabled).toBe(true);
    await act(async () => removal.reject('database is locked'));
    expect(screen.queryByText('¿Quitar «Lista 4»?')).toBeNull();
  });

  it('edits and adds through its callbacks', () => {
    const onEdit = vi.fn();
    const onAdd = vi.fn();
    render(<PlaylistChooser onClose={() => undefined} onAdd={onAdd} onEdit={onEdit} />);
    fireEvent.click(within(card('Lista 2')).getByRole('button', { name: 'Edit playlist' }));
    expect(onEdit).toHaveBeenCalledWith(useAppStore.getState().playlists[1]);
    fireEvent.click(screen.getByText('Add Playlist'));
    expect(onAdd).toHaveBeenCalledOnce();
  });
});
