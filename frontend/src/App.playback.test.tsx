import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlayerStatus } from './api-types';
import { App } from './App';
import { useAppStore } from './store';
import { settle } from './test/deferred';
import { channelRows, fakeApi, playlist, resetFakeApi } from './test/fake-api';
import { NOT_PLAYABLE_TEXT } from './playback/playback-text';
import { installFakeShell, removeFakeShell, type FakeShell } from './test/fake-shell';

vi.mock('./api', async () => ({ api: (await import('./test/fake-api')).fakeApi }));

const initial = useAppStore.getState();
const active: PlayerStatus = {
  active: true, paused: false, buffering: false, time_pos: 12, duration: 600, seekable: true, volume: 100, muted: false,
  audio_tracks: [], sub_tracks: [],
};
const lastLive = { id: 5, playlistId: 1, url: 'http://s/live/5.m3u8', name: 'Cinco', logo: null, groupTitle: 'News' };

let shell: FakeShell;
beforeEach(() => {
  localStorage.clear();
  resetFakeApi();
  fakeApi.listPlaylists.mockResolvedValue([playlist(1)]);
  shell = installFakeShell('main', 'linux');
  shell.autoReply((m) => (m.cmd === 'window.exists' ? false : null));
  useAppStore.setState({ ...initial, language: 'en', lastLiveChannel: null });
});
afterEach(() => {
  removeFakeShell();
  vi.useRealTimers();
});

function space(target: EventTarget = window) {
  const event = new KeyboardEvent('keydown', { code: 'Space', key: ' ', bubbles: true, cancelable: true });
  act(() => void target.dispatchEvent(event));
  return event;
}

describe('App playback', () => {
  it('pauses and resumes fullscreen playback on Space, except while a text field has focus', async () => {
    render(<App />);
    await act(settle);
    act(() => useAppStore.setState({ activeNav: 'guide', videoMode: 'fullscreen', playStatus: 'playing', playerStatus: active }));
    const first = space();
    expect(first.defaultPrevented).toBe(true);
    expect(fakeApi.setPause.mock.calls).toEqual([[true]]);
    space();
    expect(fakeApi.setPause.mock.calls).toEqual([[true], [false]]);

    for (const tag of ['input', 'textarea', 'select']) {
      const field = document.createElement(tag);
      document.body.appendChild(field);
      field.focus();
      const typed = space(field);
      expect(typed.defaultPrevented).toBe(false);
      field.remove();
    }
    expect(fakeApi.setPause).toHaveBeenCalledTimes(2);

    act(() => useAppStore.setState({ videoMode: 'preview' }));
    expect(space().defaultPrevented).toBe(false);
    expect(fakeApi.setPause).toHaveBeenCalledTimes(2);
  });

  it('answers "pip-exit" with exitPip and "pip-stop" with stop', async () => {
    render(<App />);
    await act(settle);
    act(() => useAppStore.setState({ activeNav: 'guide', videoMode: 'pip', pipReturnMode: 'preview', currentUrl: 'http://s/a' }));
    await act(async () => {
      shell.event('pip-exit', null);
      await settle();
    });
    expect(useAppStore.getState().videoMode).toBe('preview');
    expect(fakeApi.setPip).toHaveBeenCalledWith(false);

    act(() => useAppStore.setState({ videoMode: 'pip' }));
    await act(async () => {
      shell.event('pip-stop', null);
      await settle();
    });
    expect(useAppStore.getState().videoMode).toBe('off');
    expect(fakeApi.stop).toHaveBeenCalled();
  });

  it('starts the home preview at home, stops it under an overlay or elsewhere, never on Windows', async () => {
    const startHomePreview = vi.fn(() => Promise.resolve());
    const stopHomePreview = vi.fn();
    useAppStore.setState({ lastLiveChannel: lastLive, homePreviewEnabled: true, startHomePreview, stopHomePreview });
    const view = render(<App isWindows={false} />);
    await act(settle);
    expect(startHomePreview).toHaveBeenCalledTimes(1);

    act(() => useAppStore.setState({ videoMode: 'home' }));
    act(() => useAppStore.setState({ activeNav: 'guide' }));
    expect(stopHomePreview).toHaveBeenCalledTimes(1);
    view.unmount();

    act(() => useAppStore.setState({ activeNav: 'home', videoMode: 'fullscreen' }));
    render(<App isWindows />);
    await act(settle);
    expect(startHomePreview).toHaveBeenCalledTimes(1);
    expect(useAppStore.getState().videoMode).toBe('off');
    expect(fakeApi.stop).toHaveBeenCalled();
  });

  it('a channel the player refuses ends the one playing and shows the failure in the preview and in fullscreen', async () => {
    const [good, refused] = channelRows(2);
    fakeApi.listChannels.mockResolvedValue([good!, { ...refused!, url: '[NO PUBLIC STREAM]' }]);
    fakeApi.playerStatus.mockResolvedValue(active);
    render(<App />);
    await act(settle);
    await act(async () => {
      useAppStore.getState().setNav('guide');
      await settle();
    });
    await act(async () => {
      useAppStore.getState().selectChannel(good!);
      await settle();
    });
    expect(screen.getByText('EN VIVO')).toBeTruthy();
    fakeApi.stop.mockClear();
    fakeApi.playUrl.mockRejectedValueOnce('URL no admitida: solo se reproducen transmisiones de red');
    fakeApi.playerStatus.mockRejectedValue('no player');
    await act(async () => {
      useAppStore.getState().selectChannel({ ...refused!, url: '[NO PUBLIC STREAM]' });
      await settle();
    });
    expect(fakeApi.stop).toHaveBeenCalledOnce();
    const region = document.getElementById('video-region')!;
    expect(region.textContent).toContain(NOT_PLAYABLE_TEXT);
    expect(screen.queryByText('EN VIVO')).toBeNull();
    expect(fakeApi.setVideoRect.mock.lastCall?.slice(0, 4)).toEqual([-10_000, 0, 2, 2]);

    fireEvent.click(screen.getByRole('button', { name: 'Watch Now' }));
    expect(useAppStore.getState().videoMode).toBe('fullscreen');
    expect(screen.getByText(NOT_PLAYABLE_TEXT)).toBeTruthy();
    expect(screen.getByRole('button', { name: /Reintentar/ })).toBeTruthy();
    await act(settle);
  });

  it('keeps the player chrome mounted: the placeholder shows in "pip" on both layouts', async () => {
    render(<App />);
    await act(settle);
    act(() => useAppStore.setState({ videoMode: 'pip', current: { name: 'Cinco', subtitle: null } }));
    expect(document.body.textContent).toContain('In floating window');
    act(() => useAppStore.setState({ activeNav: 'guide' }));
    expect(document.body.textContent).toContain('Cinco');
    await act(settle);
  });
});
