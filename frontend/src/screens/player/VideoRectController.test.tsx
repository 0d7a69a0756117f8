import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlayerStatus } from '../../api-types';
import { PlaybackWatch } from '../../playback';
import { NOT_PLAYABLE_TEXT } from '../../playback/playback-text';
import { useAppStore } from '../../store';
import { deferred } from '../../test/deferred';
import { fakeApi, resetFakeApi } from '../../test/fake-api';
import { installFakeShell, removeFakeShell, type FakeShell } from '../../test/fake-shell';
import { VideoRectController } from './VideoRectController';

vi.mock('../../api', async () => ({ api: (await import('../../test/fake-api')).fakeApi }));

const initial = useAppStore.getState();
const idle: PlayerStatus = {
  active: false, paused: false, buffering: false, time_pos: 0, duration: 0, seekable: false, volume: 100, muted: false,
  audio_tracks: [], sub_tracks: [],
};

// The placement and the watch, as the root mounts them side by side.
const mount = () =>
  render(
    <>
      <VideoRectController />
      <PlaybackWatch store={useAppStore} />
    </>,
  );

let shell: FakeShell;
beforeEach(() => {
  vi.useFakeTimers();
  resetFakeApi();
  shell = installFakeShell('main', 'linux');
  shell.autoReply(() => null);
  useAppStore.setState({ ...initial, playStatus: 'playing', playNonce: 1, currentUrl: 'http://s/a', currentIsLive: true });
});
afterEach(() => {
  removeFakeShell();
  vi.useRealTimers();
});

describe('VideoRectController', () => {
  it('places nothing and stores no status while the mode is "off"', async () => {
    mount();
    act(() => shell.event('player-status', idle));
    await act(async () => vi.advanceTimersByTimeAsync(3_000));
    expect(fakeApi.setVideoRect).not.toHaveBeenCalled();
    expect(fakeApi.playerStatus).not.toHaveBeenCalled();
    expect(useAppStore.getState().playerStatus).toBeNull();
  });

  it('stores no status whose reply comes after stop', async () => {
    const replies = [deferred<PlayerStatus>(), deferred<PlayerStatus>()];
    fakeApi.playerStatus.mockReturnValueOnce(replies[0]!.promise).mockReturnValueOnce(replies[1]!.promise);
    useAppStore.setState({ videoMode: 'preview' });
    mount();
    await act(async () => vi.advanceTimersByTimeAsync(2_000));
    expect(fakeApi.playerStatus).toHaveBeenCalledTimes(2);
    await act(() => useAppStore.getState().stop());
    await act(async () => {
      for (const reply of replies) reply.resolve({ ...idle, active: true, time_pos: 5 });
    });
    expect(useAppStore.getState()).toMatchObject({ videoMode: 'off', playerStatus: null });
  });

  it('sends at once on a mode change and polls every 2,000 ms; in "pip" it only watches', async () => {
    useAppStore.setState({ videoMode: 'fullscreen' });
    mount();
    expect(fakeApi.setVideoRect.mock.calls[0]).toEqual([-10_000, 0, 2, 2, window.innerHeight]);
    expect(fakeApi.playerStatus).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTimeAsync(2_000));
    expect(fakeApi.playerStatus).toHaveBeenCalledTimes(2);

    act(() => useAppStore.setState({ videoMode: 'pip' }));
    const sent = fakeApi.setVideoRect.mock.calls.length;
    await act(async () => vi.advanceTimersByTimeAsync(2_000));
    expect(fakeApi.setVideoRect).toHaveBeenCalledTimes(sent);
    expect(fakeApi.playerStatus).toHaveBeenCalledTimes(4);
  });

  it('stores each status event and judges it: an inactive player fails after 2,500 ms, in "pip" too', async () => {
    useAppStore.setState({ videoMode: 'pip' });
    mount();
    act(() => shell.event('player-status', idle));
    expect(useAppStore.getState().playerStatus).toEqual(idle);
    await act(async () => vi.advanceTimersByTimeAsync(2_000));
    expect(useAppStore.getState().videoError).toBeNull();
    await act(async () => vi.advanceTimersByTimeAsync(1_000));
    expect(useAppStore.getState().videoError).toBe(NOT_PLAYABLE_TEXT);
  });
});
