import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../store';
import { deferred, settle } from '../../test/deferred';
import { channelRows, fakeApi, resetFakeApi } from '../../test/fake-api';
import { installFakeShell, removeFakeShell, type FakeShell } from '../../test/fake-shell';
import { DetailActions } from './DetailActions';

vi.mock('../../api', async () => ({ api: (await import('../../test/fake-api')).fakeApi }));

const initial = useAppStore.getState();
const [playing, other] = channelRows(2);

let shell: FakeShell;
let pipExists: boolean;
beforeEach(() => {
  localStorage.clear();
  resetFakeApi();
  pipExists = true;
  shell = installFakeShell('main', 'linux');
  shell.autoReply((m) => {
    if (m.cmd === 'window.exists') return pipExists;
    if (m.cmd === 'window.target_destroy') pipExists = false;
    return null;
  });
});
afterEach(removeFakeShell);

describe('DetailActions during picture-in-picture', () => {
  it.each([
    ['the channel in the floating window', playing],
    ['another channel', other],
  ])('"Watch Now" with %s selected brings the video back and enlarges it', async (_, selected) => {
    useAppStore.setState({
      ...initial,
      language: 'en',
      selectedChannel: selected,
      currentChannelId: playing!.id,
      currentUrl: playing!.url,
      currentIsLive: true,
      playStatus: 'playing',
      videoMode: 'pip',
      pipReturnMode: 'preview',
    });
    render(<DetailActions />);
    fireEvent.click(screen.getByRole('button', { name: 'Watch Now' }));
    await act(settle);
    expect(fakeApi.setPip.mock.calls).toEqual([[false]]);
    expect(pipExists).toBe(false);
    expect(fakeApi.playUrl).not.toHaveBeenCalled();
    expect(useAppStore.getState()).toMatchObject({ videoMode: 'fullscreen', currentChannelId: playing!.id });
  });

  it('"Watch Now", then a stop before the video is back, leaves nothing enlarged', async () => {
    useAppStore.setState({
      ...initial,
      language: 'en',
      selectedChannel: playing,
      currentChannelId: playing!.id,
      currentUrl: playing!.url,
      currentIsLive: true,
      playStatus: 'playing',
      videoMode: 'pip',
      pipReturnMode: 'preview',
    });
    const back = deferred<null>();
    fakeApi.setPip.mockReturnValueOnce(back.promise);
    render(<DetailActions />);
    fireEvent.click(screen.getByRole('button', { name: 'Watch Now' }));
    await act(settle);
    expect(fakeApi.setPip.mock.calls).toEqual([[false]]);
    await act(() => useAppStore.getState().stop());
    back.resolve(null);
    await act(settle);
    expect(useAppStore.getState()).toMatchObject({ videoMode: 'off', playStatus: 'idle', currentUrl: null });
    expect(pipExists).toBe(false);
  });
});
