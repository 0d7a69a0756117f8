import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PIP_READY_TIMEOUT_MS, pipWindowOptions } from './pip-window';
import { channelRows, fakeApi, resetFakeApi } from '../test/fake-api';
import { installFakePip, playingStore, type FakePip } from '../test/fake-pip';
import { removeFakeShell } from '../test/fake-shell';
import { createAppStore } from '../store';

vi.mock('../api', async () => ({ api: (await import('../test/fake-api')).fakeApi }));

let pip: FakePip;

beforeEach(() => {
  localStorage.clear();
  resetFakeApi();
  pip = installFakePip('windows');
});
afterEach(() => {
  removeFakeShell();
  vi.useRealTimers();
});

const shellCalls = () => pip.shell.posted.filter((m) => m.type === 'shell').map((m) => m.cmd);

describe('pipWindowOptions', () => {
  it.each([
    { w: 1920, h: 1040, x: 1456, y: 692 },
    { w: 400, h: 300, x: 0, y: 0 },
    { w: 0, h: 0, x: 816, y: 372 },
  ])('opens at ($x, $y) on an available area of $w × $h', ({ w, h, x, y }) => {
    expect(pipWindowOptions(w, h, false)).toMatchObject({ x, y, width: 440, height: 300, minWidth: 280, minHeight: 180 });
  });
});

describe('enterPip', () => {
  it('does nothing in "home" or "off"', async () => {
    for (const mode of ['home', 'off'] as const) {
      const store = playingStore(mode);
      await store.getState().enterPip();
      expect(store.getState().videoMode).toBe(mode);
    }
    expect(pip.shell.posted).toEqual([]);
  });

  it('creates the window and sends set_pip true at the first "pip-ready"', async () => {
    vi.useFakeTimers();
    const store = playingStore('fullscreen');
    const entering = store.getState().enterPip();
    expect(store.getState()).toMatchObject({ videoMode: 'pip', pipReturnMode: 'fullscreen', tracksPanel: false });
    await vi.advanceTimersByTimeAsync(0);
    expect(shellCalls()).toEqual(['window.exists', 'window.create']);
    expect(fakeApi.setPip).not.toHaveBeenCalled();
    pip.shell.event('pip-ready', null);
    await entering;
    expect(fakeApi.setPip.mock.calls).toEqual([[true]]);
    expect(store.getState().videoMode).toBe('pip');
  });

  it('reuses a window left over and sends set_pip true after 3,000 ms', async () => {
    vi.useFakeTimers();
    pip.exists = true;
    const store = playingStore();
    const entering = store.getState().enterPip();
    await vi.advanceTimersByTimeAsync(PIP_READY_TIMEOUT_MS - 1);
    expect(fakeApi.setPip).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await entering;
    expect(shellCalls()).toEqual(['window.exists']);
    expect(fakeApi.setPip.mock.calls).toEqual([[true]]);
  });

  it('undoes a failed set_pip: video back into "main", window destroyed, mode restored', async () => {
    vi.useFakeTimers();
    fakeApi.setPip.mockRejectedValueOnce('no player');
    const store = playingStore();
    const entering = store.getState().enterPip();
    await vi.advanceTimersByTimeAsync(0);
    pip.shell.event('pip-ready', null);
    await entering;
    expect(fakeApi.setPip.mock.calls).toEqual([[true], [false]]);
    expect(shellCalls()).toEqual(['window.exists', 'window.create', 'window.exists', 'window.target_destroy']);
    expect(store.getState().videoMode).toBe('preview');
  });

  it('undoes a window that cannot be made', async () => {
    const post = pip.shell.host.post.bind(pip.shell.host);
    pip.shell.host.post = (message: object) => {
      const m = message as { id: number; cmd: string };
      if (m.cmd === 'window.create') queueMicrotask(() => pip.shell.host.onReply?.(m.id, false, 'no display'));
      else post(message);
    };
    const store = playingStore('fullscreen');
    await store.getState().enterPip();
    expect(fakeApi.setPip.mock.calls).toEqual([[false]]);
    expect(store.getState().videoMode).toBe('fullscreen');
  });

  it('stops after a stop during the wait and restores no mode', async () => {
    vi.useFakeTimers();
    const store = playingStore();
    const entering = store.getState().enterPip();
    await vi.advanceTimersByTimeAsync(0);
    await store.getState().stop();
    pip.shell.event('pip-ready', null);
    await vi.advanceTimersByTimeAsync(0);
    await entering;
    expect(fakeApi.setPip.mock.calls).toEqual([[false]]);
    expect(store.getState().videoMode).toBe('off');
    expect(pip.exists).toBe(false);
  });

  it('leaves alone a movie started during the wait', async () => {
    vi.useFakeTimers();
    const store = playingStore();
    const entering = store.getState().enterPip();
    await vi.advanceTimersByTimeAsync(0);
    await store.getState().playChannel(channelRows(1, { contentType: 'movie' })[0]!, 0);
    pip.shell.event('pip-ready', null);
    await vi.advanceTimersByTimeAsync(0);
    await entering;
    expect(fakeApi.setPip.mock.calls.every(([enabled]) => !enabled)).toBe(true);
    expect(store.getState().videoMode).toBe('fullscreen');
  });

  it('brings the video back when a new live play begins during the wait', async () => {
    vi.useFakeTimers();
    const store = playingStore();
    const entering = store.getState().enterPip();
    await vi.advanceTimersByTimeAsync(0);
    await store.getState().playChannel(channelRows(1)[0]!);
    expect(store.getState().videoMode).toBe('pip');
    await vi.advanceTimersByTimeAsync(PIP_READY_TIMEOUT_MS);
    await entering;
    expect(fakeApi.setPip.mock.calls).toEqual([[false]]);
    expect(store.getState().videoMode).toBe('preview');
    expect(pip.exists).toBe(false);
  });
});

describe('leaving picture-in-picture', () => {
  type Store = ReturnType<typeof createAppStore>;
  const episode = { id: '1', title: 'E1', episode_num: 1, url: 'http://s/e/1', image: null, plot: '', duration: '' };
  it.each<[string, (store: Store) => Promise<void>]>([
    ['exitPip', (store) => store.getState().exitPip()],
    ['a movie', (store) => store.getState().playChannel(channelRows(1, { contentType: 'movie' })[0]!, 0)],
    ['an episode', (store) => store.getState().playEpisode('Show', episode, 0)],
  ])('%s places the video back in "main" before destroying the window, then shows it fullscreen', async (_, leave) => {
    pip.exists = true;
    const store = playingStore();
    store.setState({ videoMode: 'pip', pipReturnMode: 'fullscreen' });
    await leave(store);
    expect(pip.timeline).toEqual(['set_pip false (pip standing)', 'window.exists', 'window.target_destroy']);
    expect(pip.exists).toBe(false);
    expect(store.getState().videoMode).toBe('fullscreen');
  });

  it('does nothing outside "pip"', async () => {
    const store = playingStore('fullscreen');
    await store.getState().exitPip();
    expect(fakeApi.setPip).not.toHaveBeenCalled();
  });
});
