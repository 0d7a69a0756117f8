import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ImportProgress, PlaylistSummary } from '../../api-types';
import { useAppStore } from '../../store';
import { deferred, settle } from '../../test/deferred';
import { fakeApi, playlist, resetFakeApi } from '../../test/fake-api';
import { PlaylistDialog } from './PlaylistDialog';

vi.mock('../../api', async () => ({ api: (await import('../../test/fake-api')).fakeApi }));

const initial = useAppStore.getState();
const addM3u = vi.fn<(name: string, url: string, progress?: (p: ImportProgress) => void, importId?: string) => Promise<void>>();
const addXtream = vi.fn<(...args: unknown[]) => Promise<void>>();
const renamePlaylist = vi.fn<(id: number, name: string) => Promise<void>>();
const updatePlaylist = vi.fn<(...args: unknown[]) => Promise<void>>();

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const button = (name: string) => screen.getByRole<HTMLButtonElement>('button', { name });

beforeEach(() => {
  resetFakeApi();
  for (const mock of [addM3u, addXtream, renamePlaylist, updatePlaylist]) {
    mock.mockReset();
    mock.mockResolvedValue(undefined);
  }
  useAppStore.setState({ ...initial, language: 'en', addM3u, addXtream, renamePlaylist, updatePlaylist });
});

describe('adding', () => {
  it('needs a URL that is more than spaces, and names a nameless M3U playlist', async () => {
    const onClose = vi.fn();
    render(<PlaylistDialog onClose={onClose} />);
    type('Playlist URL', '   ');
    expect(button('Add').disabled).toBe(true);
    type('Playlist URL', '  http://h/list.m3u ');
    await act(async () => fireEvent.click(button('Add')));
    expect(addM3u).toHaveBeenCalledWith('M3U playlist', 'http://h/list.m3u', expect.any(Function), expect.any(String));
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('sends an account with every value trimmed, the password too, and keeps the other kind’s field', async () => {
    render(<PlaylistDialog onClose={() => undefined} />);
    type('Playlist URL', 'http://kept');
    fireEvent.click(screen.getByRole('tab', { name: 'Xtream Codes' }));
    type('Server', ' http://srv:8080 ');
    type('Username', ' me ');
    expect(button('Add').disabled).toBe(true);
    type('Password', '   ');
    expect(button('Add').disabled).toBe(true);
    type('Password', ' pw ');
    await act(async () => fireEvent.click(button('Add')));
    expect(addXtream).toHaveBeenCalledWith('Xtream', 'http://srv:8080', 'me', 'pw', expect.any(Function), expect.any(String));
    fireEvent.click(screen.getByRole('tab', { name: 'M3U URL' }));
    expect(screen.getByLabelText<HTMLInputElement>('Playlist URL').value).toBe('http://kept');
  });

  it('shows the progress while busy, ignores Escape, and comes back without a message when cancelled', async () => {
    const onClose = vi.fn();
    const running = deferred<void>();
    addM3u.mockImplementationOnce((_name, _url, progress) => {
      progress?.({ stage: 'lists.stageDownload', fraction: 0.5, bytes: 2 * 1_048_576 });
      return running.promise;
    });
    render(<PlaylistDialog onClose={onClose} />);
    type('Name (optional)', 'Mine');
    type('Playlist URL', 'http://h/l.m3u');
    await act(async () => fireEvent.click(button('Add')));
    expect(screen.getByText('Adding playlist…')).toBeTruthy();
    expect(screen.getByText('Downloading playlist  ·  50%  ·  2.0 MB', { normalizer: (text) => text })).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(button('Cancel'));
    expect(fakeApi.cancelAdd).toHaveBeenCalledOnce();
    // The cancel names the import this dialog started.
    expect(fakeApi.cancelAdd).toHaveBeenCalledWith(addM3u.mock.calls[0]![3]);
    await act(async () => running.reject('__add_cancelled__'));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByLabelText<HTMLInputElement>('Name (optional)').value).toBe('Mine');
    expect(screen.getByLabelText<HTMLInputElement>('Playlist URL').value).toBe('http://h/l.m3u');
  });

  it('gives every import its own id, and cancels the one that runs', async () => {
    const runs = [deferred<void>(), deferred<void>()];
    addM3u.mockImplementationOnce(() => runs[0]!.promise).mockImplementationOnce(() => runs[1]!.promise);
    render(<PlaylistDialog onClose={() => undefined} />);
    type('Playlist URL', 'http://h/l.m3u');
    await act(async () => fireEvent.click(button('Add')));
    fireEvent.click(button('Cancel'));
    await act(async () => runs[0]!.reject('__add_cancelled__'));
    await act(async () => fireEvent.click(button('Add')));
    fireEvent.click(button('Cancel'));
    const [first, second] = addM3u.mock.calls.map((call) => call[3]);
    expect(first).toEqual(expect.any(String));
    expect(second).toEqual(expect.any(String));
    expect(second).not.toBe(first);
    expect(fakeApi.cancelAdd.mock.calls).toEqual([[first], [second]]);
    await act(async () => runs[1]!.reject('__add_cancelled__'));
  });

  it('cancels an edit by its own id', async () => {
    const running = deferred<void>();
    updatePlaylist.mockImplementationOnce(() => running.promise);
    fakeApi.getPlaylistSource.mockResolvedValueOnce({ kind: 'm3u_url', url: 'http://old', username: '', password: '' });
    render(<PlaylistDialog onClose={() => undefined} edit={playlist(5)} />);
    await act(settle);
    type('Playlist URL', 'http://new');
    await act(async () => fireEvent.click(button('Save')));
    fireEvent.click(button('Cancel'));
    const importId = updatePlaylist.mock.calls[0]![6];
    expect(importId).toEqual(expect.any(String));
    expect(fakeApi.cancelAdd).toHaveBeenCalledWith(importId);
    await act(async () => running.reject('__add_cancelled__'));
  });

  it('shows the error’s text for a failure', async () => {
    addM3u.mockRejectedValueOnce('__error_account__');
    render(<PlaylistDialog onClose={() => undefined} />);
    type('Playlist URL', 'http://h/missing.m3u');
    await act(async () => fireEvent.click(button('Add')));
    expect(screen.getByRole('alert').textContent).toMatch(/^The provider doesn't recognize these details/);
  });
});

describe('editing', () => {
  const account: PlaylistSummary = { ...playlist(4, 'xtream', 'Cuenta'), username: 'me' };

  it('loads the stored source first, and renames only when the source is unchanged', async () => {
    const source = deferred<{ kind: string; url: string; username: string; password: string }>();
    fakeApi.getPlaylistSource.mockReturnValueOnce(source.promise);
    render(<PlaylistDialog onClose={() => undefined} edit={account} />);
    expect(screen.getByText('Loading…')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Save' })).toBeNull();
    await act(async () => source.resolve({ kind: 'xtream', url: 'http://srv', username: 'me', password: 'pw' }));
    expect(screen.queryByRole('tab')).toBeNull();
    await act(async () => fireEvent.click(button('Save')));
    expect(renamePlaylist).toHaveBeenCalledWith(4, 'Cuenta');
    expect(updatePlaylist).not.toHaveBeenCalled();
  });

  it('updates with all three credentials when only the password changed', async () => {
    fakeApi.getPlaylistSource.mockResolvedValueOnce({ kind: 'xtream', url: 'http://srv', username: 'me', password: 'pw' });
    render(<PlaylistDialog onClose={() => undefined} edit={account} />);
    await act(settle);
    type('Password', 'new');
    await act(async () => fireEvent.click(button('Save')));
    expect(updatePlaylist).toHaveBeenCalledWith(4, 'Cuenta', 'http://srv', 'me', 'new', expect.any(Function), expect.any(String));
  });

  it('updates an M3U playlist with null credentials, against empty values when the source failed to load', async () => {
    fakeApi.getPlaylistSource.mockRejectedValueOnce('Query returned no rows');
    render(<PlaylistDialog onClose={() => undefined} edit={playlist(5)} />);
    await act(settle);
    expect(screen.getByRole('alert').textContent).toBe("Couldn't complete the operation. Try again.");
    type('Playlist URL', 'http://new');
    await act(async () => fireEvent.click(button('Save')));
    expect(updatePlaylist).toHaveBeenCalledWith(5, 'Lista 5', 'http://new', null, null, expect.any(Function), expect.any(String));
  });
});
