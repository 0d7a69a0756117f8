import { act, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AccountInfo } from '../../api-types';
import { useAppStore } from '../../store';
import { deferred, settle } from '../../test/deferred';
import { fakeApi, resetFakeApi } from '../../test/fake-api';
import { HomeScreen } from './HomeScreen';

vi.mock('../../api', async () => ({ api: (await import('../../test/fake-api')).fakeApi }));

const initial = useAppStore.getState();
const home = () => <HomeScreen onPlaylists={() => undefined} onAccount={() => undefined} />;
const status = () => screen.getByText('Playlist Status').nextElementSibling as HTMLElement;
const info = (exp_date: number | null, is_trial = false): AccountInfo => ({ status: 'Active', exp_date, is_trial });

beforeEach(() => {
  resetFakeApi();
  useAppStore.setState({ ...initial, language: 'en', selectedPlaylistId: 1 });
});

describe('HomeScreen', () => {
  it('says there is no playlist, in grey, and asks nothing', async () => {
    useAppStore.setState({ selectedPlaylistId: null });
    render(home());
    await act(settle);
    expect(status().textContent).toBe('No playlist');
    expect(status().className).toContain('text-neutral-500');
    expect(fakeApi.getAccountInfo).not.toHaveBeenCalled();
    expect(screen.getByText('Access premium channels worldwide')).toBeTruthy();
  });

  it('shows an M3U playlist as unlimited, and an expired account in red with its trial line', async () => {
    const view = render(home());
    await act(settle);
    expect(status().textContent).toBe('Expires: Unlimited');
    expect(screen.queryByText('Trial account')).toBeNull();
    fakeApi.getAccountInfo.mockResolvedValueOnce(info(1_000_000_000, true));
    act(() => useAppStore.setState({ selectedPlaylistId: 2 }));
    view.rerender(home());
    await act(settle);
    expect(status().className).toContain('text-red-400');
    expect(status().textContent).toMatch(/^Expires: .*2001/);
    expect(screen.getByText('Trial account')).toBeTruthy();
  });

  it('keeps the former account until the new answer, and drops an answer for a playlist left', async () => {
    fakeApi.getAccountInfo.mockResolvedValueOnce(info(4_000_000_000));
    const view = render(home());
    await act(settle);
    const late = deferred<AccountInfo>();
    const latest = deferred<AccountInfo>();
    fakeApi.getAccountInfo.mockReturnValueOnce(late.promise).mockReturnValueOnce(latest.promise);
    act(() => useAppStore.setState({ selectedPlaylistId: 2 }));
    view.rerender(home());
    expect(status().textContent).toMatch(/2096/);
    act(() => useAppStore.setState({ selectedPlaylistId: 3 }));
    view.rerender(home());
    await act(async () => late.resolve(info(1_000_000_000, true)));
    expect(screen.queryByText('Trial account')).toBeNull();
    expect(status().textContent).toMatch(/2096/);
    await act(async () => latest.resolve(info(null)));
    expect(status().textContent).toBe('Expires: Unlimited');
  });

  it('shows the loading text only when there was no information before', async () => {
    const pending = deferred<AccountInfo>();
    fakeApi.getAccountInfo.mockReturnValueOnce(pending.promise);
    render(home());
    expect(status().textContent).toBe('Loading…');
    await act(async () => pending.reject('__error_connection__'));
    expect(status().textContent).toBe('Expires: Unlimited');
  });

  it('shows the failed refresh with the kept-content note, and the live count', async () => {
    useAppStore.setState({ refreshError: 'error.connection', counts: { live: 1250, movie: 3, series: 0, playlists: 1 } });
    render(home());
    await act(settle);
    const line = "Couldn't connect to the provider. Check your connection or the proxy. Your previous content was kept.";
    expect(screen.getByText(line).getAttribute('title')).toBe(line);
    expect(screen.getByText(/^Access 1.?250\+ premium channels worldwide$/)).toBeTruthy();
    expect(screen.getByText('3 titles')).toBeTruthy();
  });

  it('holds the live region only with a last live channel and the preview on', async () => {
    const last = { id: 1, playlistId: 1, url: 'u', name: 'n', logo: null, groupTitle: null };
    useAppStore.setState({ lastLiveChannel: last, homePreviewEnabled: false });
    const view = render(home());
    await act(settle);
    expect(document.getElementById('home-live-region')).toBeNull();
    act(() => useAppStore.setState({ homePreviewEnabled: true }));
    view.rerender(home());
    expect(document.getElementById('home-live-region')).not.toBeNull();
  });
});
