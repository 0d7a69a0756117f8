import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChannelRow, PlayerStatus } from '../api-types';
import { createAppStore } from '../store';
import { deferred, settle, type Deferred } from '../test/deferred';
import { channelRows, fakeApi, resetFakeApi } from '../test/fake-api';
import { installFakePip, playingStore, type FakePip } from '../test/fake-pip';
import { installFakeShell, removeFakeShell } from '../test/fake-shell';
import { episode, live, movie, status } from '../test/plays';
import { at, between, old, playing, second, statusEvents, type Store } from '../test/status-steps';
import { playView, type PlayView, type PlayViewInput } from './play-engine';
import type { VideoMode } from './playback-slice';
import { NOT_PLAYABLE_TEXT } from './playback-text';
import { watchPlayer } from './status-watch';
import { PlaybackWatchdog } from './watchdog';

vi.mock('../api', async () => ({ api: (await import('../test/fake-api')).fakeApi }));

beforeEach(() => {
  localStorage.clear();
  resetFakeApi();
});
afterEach(() => {
  removeFakeShell();
  vi.useRealTimers();
});

describe('play nonce', () => {
  it('lets no reply of an older play change a newer one', async () => {
    const store = createAppStore();
    const first = deferred<null>();
    const second = deferred<null>();
    fakeApi.playUrl.mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const a = store.getState().playChannel(live({ id: 1, url: 'http://s/a.m3u8' }));
    const b = store.getState().playChannel(live({ id: 2, url: 'http://s/b.m3u8' }));
    expect(store.getState().playNonce).toBe(2);
    first.reject('error al cargar la URL: x');
    await a;
    expect(store.getState()).toMatchObject({ playStatus: 'loading', currentChannelId: 2 });
    expect(fakeApi.setVolume).not.toHaveBeenCalled();
    second.resolve(null);
    await b;
    expect(store.getState().playStatus).toBe('playing');
    expect(fakeApi.setVolume).toHaveBeenCalledOnce();
  });

  it('leaves a stop in place when the stopped play answers afterwards', async () => {
    const store = createAppStore();
    const reply = deferred<null>();
    fakeApi.playUrl.mockReturnValueOnce(reply.promise);
    const playing = store.getState().playChannel(live());
    await store.getState().stop();
    reply.resolve(null);
    await playing;
    expect(store.getState()).toMatchObject({ playStatus: 'idle', currentUrl: null, videoMode: 'off', playNonce: 1 });
  });

  it('marks a failed start as an error and keeps what it was playing', async () => {
    const store = createAppStore();
    fakeApi.playUrl.mockRejectedValueOnce('no se pudo inicializar mpv: x');
    await store.getState().playChannel(live({ url: 'http://s/x.m3u8' }));
    expect(store.getState()).toMatchObject({ playStatus: 'error', currentUrl: 'http://s/x.m3u8', videoMode: 'preview' });
  });
});

describe('a play the player refuses', () => {
  const refused = 'URL no admitida: solo se reproducen transmisiones de red';
  const cases: Array<[string, VideoMode, VideoMode, (store: Store) => Promise<void>]> = [
    ['a live channel', 'preview', 'preview', (store) => store.getState().playChannel(live({ id: 9, url: '[NO PUBLIC STREAM]' }))],
    ['a movie', 'preview', 'fullscreen', (store) => store.getState().playChannel(movie('file:///etc/passwd'), 0)],
    ['an episode', 'fullscreen', 'fullscreen', (store) => store.getState().playEpisode('Show', { ...episode('1'), url: 'x:' }, 0)],
    ['a retry', 'fullscreen', 'fullscreen', (store) => store.getState().retry()],
    ['a live channel in picture-in-picture', 'pip', 'preview', (store) => store.getState().playChannel(live({ id: 9, url: 'rtsp:' }))],
  ];
  it.each(cases)('(%s, from "%s") stops what played and shows the failure in "%s"', async (_, from, mode, play) => {
    const store = createAppStore();
    await store.getState().playChannel(live({ url: 'http://s/playing.m3u8' }));
    store.setState({ videoMode: from, pipReturnMode: 'preview', playerStatus: status(12, 0) });
    fakeApi.playUrl.mockRejectedValueOnce(refused);
    await play(store);
    expect(fakeApi.stop).toHaveBeenCalledOnce();
    expect(store.getState()).toMatchObject({ playStatus: 'error', videoError: NOT_PLAYABLE_TEXT, videoMode: mode });
    expect(store.getState().currentUrl).not.toBeNull();
    if (from === 'pip') expect(fakeApi.setPip).toHaveBeenLastCalledWith(false);
    // A retry plays the same address again.
    fakeApi.playUrl.mockClear();
    await store.getState().retry();
    expect(fakeApi.playUrl).toHaveBeenCalledWith(store.getState().currentUrl, 0);
    expect(store.getState()).toMatchObject({ playStatus: 'playing', videoError: null });
  });

  it('stops nothing when a newer play began before the refusal came', async () => {
    const store = createAppStore();
    const reply = deferred<null>();
    fakeApi.playUrl.mockReturnValueOnce(reply.promise);
    const first = store.getState().playChannel(live({ id: 1, url: 'x:' }));
    await store.getState().playChannel(live({ id: 2, url: 'http://s/b.m3u8' }));
    reply.reject(refused);
    await first;
    expect(fakeApi.stop).not.toHaveBeenCalled();
    expect(store.getState()).toMatchObject({ playStatus: 'playing', videoError: null, currentChannelId: 2 });
  });
});

describe('a status read answered later', () => {
  beforeEach(() => installFakeShell('main', 'linux').autoReply(() => null));

  it.each(between)('by a poll, with %s between its sending and its answer, is stored: %s', async (_, stored, meanwhile) => {
    const store = await playing();
    const reply = deferred<PlayerStatus>();
    fakeApi.playerStatus.mockReturnValueOnce(reply.promise);
    const read = store.getState().refreshPlayerStatus();
    await meanwhile(store);
    reply.resolve(old);
    await read;
    expect(store.getState().playerStatus).toEqual(stored ? old : null);
  });
});

describe('a status read that a play or stop overtook', () => {
  beforeEach(() => installFakeShell('main', 'linux').autoReply(() => null));
  it('sent while a play loads and answered "active" after the player refused it, is not stored', async () => {
    const store = await playing();
    const loading = deferred<null>();
    fakeApi.playUrl.mockReturnValueOnce(loading.promise);
    const next = store.getState().playChannel({ ...second!, url: '[NO PUBLIC STREAM]' });
    const reply = deferred<PlayerStatus>();
    fakeApi.playerStatus.mockReturnValueOnce(reply.promise);
    const read = store.getState().refreshPlayerStatus();
    loading.reject('URL no admitida: solo se reproducen transmisiones de red');
    await next;
    reply.resolve(old);
    await read;
    expect(store.getState()).toMatchObject({ playStatus: 'error', videoMode: 'preview', playerStatus: null });
  });
});

describe('a "player-status" event', () => {
  let heard: (status: PlayerStatus) => void;
  beforeEach(() => {
    heard = statusEvents();
  });

  const openers: Array<[string, (store: Store, loading: Deferred<null>) => Promise<void>]> = [
    ['its play_url', async (_, loading) => {
      loading.resolve(null);
      await settle();
    }],
    ['a status read sent since', async (store) => {
      fakeApi.playerStatus.mockResolvedValueOnce(at(1, 0));
      await store.getState().refreshPlayerStatus();
    }],
  ];
  it.each(openers)('is stored again once %s is answered', async (_, open) => {
    const store = await playing();
    const end = watchPlayer(store);
    try {
      const loading = deferred<null>();
      fakeApi.playUrl.mockReturnValueOnce(loading.promise);
      void store.getState().playChannel(second!);
      heard(at(40, 0));
      expect(store.getState().playerStatus).toBeNull();
      await open(store, loading);
      heard(at(2, 0));
      expect(store.getState().playerStatus).toEqual(at(2, 0));
    } finally {
      end();
    }
  });

  it('is not stored between a refusal and the answer of its stop', async () => {
    const store = await playing();
    const end = watchPlayer(store);
    try {
      const stopped = deferred<null>();
      fakeApi.stop.mockReturnValueOnce(stopped.promise);
      fakeApi.playUrl.mockRejectedValueOnce('URL no admitida: solo se reproducen transmisiones de red');
      void store.getState().playChannel({ ...second!, url: 'x:' });
      await settle();
      expect(fakeApi.stop).toHaveBeenCalledOnce();
      heard(at(40, 0));
      expect(store.getState().playerStatus).toBeNull();
      stopped.resolve(null);
      await settle();
      heard({ ...at(0, 0), active: false });
      expect(store.getState().playerStatus).toEqual({ ...at(0, 0), active: false });
    } finally {
      end();
    }
  });
});

describe('a status after a stop was answered', () => {
  let heard: (status: PlayerStatus) => void;
  beforeEach(() => {
    heard = statusEvents();
  });

  const late = at(40, 0);
  const arrivals: Array<[string, (store: Store) => Promise<void>]> = [
    ['a "player-status" event', async () => heard(late)],
    ['the answer of a status read sent since', async (store) => {
      fakeApi.playerStatus.mockResolvedValueOnce(late);
      await store.getState().refreshPlayerStatus();
    }],
  ];
  it.each(arrivals)('(%s) is neither stored nor judged while nothing plays', async (_, arrive) => {
    const store = await playing();
    const judged = vi.spyOn(PlaybackWatchdog.prototype, 'evaluate');
    const end = watchPlayer(store);
    try {
      await store.getState().stop();
      expect(store.getState()).toMatchObject({ videoMode: 'off', playerStatus: null });
      await arrive(store);
      await settle();
      expect(store.getState().playerStatus).toBeNull();
      expect(judged).not.toHaveBeenCalledWith(late);
    } finally {
      end();
    }
  });
});

describe('plays and stops in picture-in-picture', () => {
  let pip: FakePip;
  beforeEach(() => {
    pip = installFakePip('windows');
  });

  const [refusedRow, next] = channelRows(2, { start: 50 });
  const [refusedMovie, nextMovie] = channelRows(2, { start: 60, contentType: 'movie' });

  // The mode, the refused play and the one started while its stop is pending, and what the shell
  // and set_pip see after that stop: the video goes back into the window "pip" only from there.
  it.each<[VideoMode, ChannelRow, ChannelRow, string[]]>([
    ['pip', refusedRow!, next!, ['stop', 'set_pip true (pip standing)']],
    ['preview', refusedRow!, next!, ['stop']],
    ['fullscreen', refusedMovie!, nextMovie!, ['stop']],
  ])('keeps "%s" for a play started while the stop of a refused one is pending, and sends set_pip true only from "pip"', async (mode, refusedPlay, nextPlay, timeline) => {
    pip.exists = mode === 'pip';
    const store = playingStore();
    store.setState({ videoMode: mode, pipReturnMode: 'preview' });
    const stopped = deferred<null>();
    fakeApi.stop.mockImplementationOnce(() => {
      pip.timeline.push('stop');
      return stopped.promise;
    });
    fakeApi.playUrl.mockRejectedValueOnce('URL no admitida: solo se reproducen transmisiones de red');
    const refused = store.getState().playChannel({ ...refusedPlay, url: '[NO PUBLIC STREAM]' }, 0);
    await settle();
    expect(pip.timeline).toEqual(['stop']);
    await store.getState().playChannel(nextPlay, 0);
    expect(store.getState()).toMatchObject({ videoMode: mode, playStatus: 'playing', currentChannelId: nextPlay.id });
    stopped.resolve(null);
    await refused;
    expect(store.getState()).toMatchObject({ videoMode: mode, playStatus: 'playing', videoError: null });
    expect(pip.timeline).toEqual(timeline);
    expect(pip.exists).toBe(mode === 'pip');
  });

  // The mode is read once the stop has answered: the movie took the video out of "pip" meanwhile,
  // so the refusal has no window "pip" to send it back into.
  it('sends no set_pip true when a movie left "pip" while the stop of a play refused there was pending', async () => {
    pip.exists = true;
    const store = playingStore();
    store.setState({ videoMode: 'pip', pipReturnMode: 'preview' });
    const stopped = deferred<null>();
    fakeApi.stop.mockImplementationOnce(() => {
      pip.timeline.push('stop');
      return stopped.promise;
    });
    fakeApi.playUrl.mockRejectedValueOnce('URL no admitida: solo se reproducen transmisiones de red');
    const refused = store.getState().playChannel({ ...refusedRow!, url: '[NO PUBLIC STREAM]' }, 0);
    await settle();
    expect(pip.timeline).toEqual(['stop']);
    await store.getState().playChannel(nextMovie!, 0);
    expect(store.getState()).toMatchObject({ videoMode: 'fullscreen', playStatus: 'playing', currentChannelId: nextMovie!.id });
    expect(pip.exists).toBe(false);
    stopped.resolve(null);
    await refused;
    await settle();
    expect(store.getState()).toMatchObject({ videoMode: 'fullscreen', playStatus: 'playing', videoError: null });
    expect(fakeApi.setPip.mock.calls).toEqual([[false]]);
    expect(pip.timeline).toEqual(['stop', 'set_pip false (pip standing)', 'window.exists', 'window.target_destroy']);
  });

  it('closes the window "pip" on a stop, after the back end stopped', async () => {
    pip.exists = true;
    const store = playingStore();
    store.setState({ videoMode: 'pip', pipReturnMode: 'fullscreen' });
    fakeApi.stop.mockImplementationOnce(() => {
      pip.timeline.push('stop');
      return Promise.resolve(null);
    });
    await store.getState().stop();
    expect(pip.timeline).toEqual(['stop', 'window.exists', 'window.target_destroy']);
    expect(pip.exists).toBe(false);
    expect(store.getState().videoMode).toBe('off');
  });
});

describe('playView', () => {
  const failed = 'No se pudo reproducir.';
  const state = (s: Partial<PlayViewInput>): PlayViewInput => ({
    videoMode: 'preview', videoError: null, currentChannelId: 7, loading: false, ...s,
  });
  it.each<[string, Partial<PlayViewInput>, 'preview' | 'fullscreen', PlayView]>([
    ['the failure over the loading cover', { videoError: failed, loading: true }, 'preview', { kind: 'failed', text: failed }],
    ['the loading cover', { loading: true }, 'preview', { kind: 'loading' }],
    ['the video', {}, 'preview', { kind: 'video' }],
    ['nothing in the preview of another channel', { currentChannelId: 8, videoError: failed }, 'preview', { kind: 'none' }],
    ['nothing in the preview while fullscreen', { videoMode: 'fullscreen', videoError: failed }, 'preview', { kind: 'none' }],
    ['nothing of a failure in "pip"', { videoMode: 'pip', videoError: failed }, 'fullscreen', { kind: 'none' }],
    ['the failure in fullscreen, whichever channel', { videoMode: 'fullscreen', currentChannelId: null, videoError: failed }, 'fullscreen', { kind: 'failed', text: failed }],
  ])('shows %s', (_, input, mode, view) => {
    expect(playView(state(input), mode, 7)).toEqual(view);
  });
});
