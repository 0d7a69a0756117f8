import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlayerStatus } from '../../api-types';
import { deferred, settle } from '../../test/deferred';
import { fakeApi, resetFakeApi } from '../../test/fake-api';
import { installFakeShell, removeFakeShell, type FakeShell } from '../../test/fake-shell';
import { PipApp } from './PipApp';
import { pipControlSizes } from './pip-sizes';

vi.mock('../../api', async () => ({ api: (await import('../../test/fake-api')).fakeApi }));

const status = (s: Partial<PlayerStatus> = {}): PlayerStatus => ({
  active: true, paused: false, buffering: false, time_pos: 5, duration: 0, seekable: false, volume: 60, muted: false,
  audio_tracks: [], sub_tracks: [], ...s,
});

let shell: FakeShell;
beforeEach(() => {
  resetFakeApi();
  shell = installFakeShell('pip', 'linux');
  shell.autoReply(() => null);
});
afterEach(() => {
  removeFakeShell();
  vi.useRealTimers();
});

const emitted = () =>
  shell.posted.filter((m) => m.cmd === 'event.emit').map((m) => (m.args as { event: string }).event);
const space = () =>
  act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Space', key: ' ', cancelable: true })));

describe('pipControlSizes', () => {
  it.each([
    [310, 44, 30], [319, 44, 30], [320, 50, 33], [350, 50, 33], [399, 50, 33], [400, 56, 36], [440, 56, 36],
  ])('at %i px the strip is %i px with %i px buttons', (width, strip, button) => {
    expect(pipControlSizes(width)).toMatchObject({ strip, button });
  });
});

// The page shows the stored language, Spanish when none is stored.
describe('PipApp', () => {
  it('says it is ready, reads the status once and follows the status events', async () => {
    fakeApi.playerStatus.mockResolvedValue(status({ paused: true }));
    render(<PipApp isMac={false} />);
    await act(settle);
    expect(emitted()).toEqual(['pip-ready']);
    expect(fakeApi.playerStatus).toHaveBeenCalledOnce();
    expect(screen.getByTitle('Reproducir')).toBeTruthy();
    act(() => shell.event('player-status', status({ paused: false })));
    expect(screen.getByTitle('Pausar')).toBeTruthy();
  });

  // The read's answer and the events come in the order the back end made them: the last to come
  // is the newest, whichever it is.
  it('shows the status that came last: the first read over an event before it, an event after it', async () => {
    const reply = deferred<PlayerStatus>();
    fakeApi.playerStatus.mockReturnValueOnce(reply.promise);
    render(<PipApp isMac={false} />);
    await act(settle);
    act(() => shell.event('player-status', status({ paused: false })));
    expect(screen.getByTitle('Pausar')).toBeTruthy();
    await act(async () => {
      reply.resolve(status({ paused: true }));
      await settle();
    });
    expect(screen.getByTitle('Reproducir')).toBeTruthy();
    act(() => shell.event('player-status', status({ paused: false })));
    expect(screen.getByTitle('Pausar')).toBeTruthy();
  });

  it('toggles pause on Space, alternating even without a status', async () => {
    render(<PipApp isMac={false} />);
    await act(settle);
    space();
    space();
    space();
    expect(fakeApi.setPause.mock.calls).toEqual([[true], [false], [true]]);
  });

  it('refuses a close request of its window and asks the window "main" instead', async () => {
    render(<PipApp isMac={false} />);
    await act(settle);
    expect(shell.posted.some((m) => m.cmd === 'window.intercept_close')).toBe(true);
    await act(async () => {
      shell.event('lumora://close-requested', null);
      await settle();
    });
    expect(emitted()).toEqual(['pip-ready', 'pip-exit']);
    expect(shell.posted.some((m) => m.cmd === 'window.destroy')).toBe(false);
  });

  it('unmutes when the slider moves to 40 while muted; 0 keeps the mute state and shows muted', async () => {
    fakeApi.playerStatus.mockResolvedValue(status({ muted: true }));
    render(<PipApp isMac={false} />);
    await act(settle);
    const slider = screen.getByRole('slider', { name: 'Volumen' });
    expect(screen.getByTitle('Activar sonido')).toBeTruthy();
    fireEvent.change(slider, { target: { value: '40' } });
    expect(fakeApi.setVolume.mock.calls).toEqual([[40]]);
    expect(fakeApi.setMute.mock.calls).toEqual([[false]]);
    expect(screen.getByTitle('Silenciar')).toBeTruthy();
    fireEvent.change(slider, { target: { value: '0' } });
    expect(fakeApi.setVolume.mock.calls).toEqual([[40], [0]]);
    expect(fakeApi.setMute).toHaveBeenCalledOnce();
    expect(screen.getByTitle('Activar sonido')).toBeTruthy();
  });

  // Unlike the control bar's, the strip's button has no icon of its own for a low level.
  it.each([
    [0, false, 'lucide-volume-x'], [30, false, 'lucide-volume-2'], [80, false, 'lucide-volume-2'], [80, true, 'lucide-volume-x'],
  ])('volume %i (muted %s) shows %s', async (volume, muted, icon) => {
    fakeApi.playerStatus.mockResolvedValue(status({ volume, muted }));
    render(<PipApp isMac={false} />);
    await act(settle);
    const button = screen.getByTitle(muted || volume === 0 ? 'Activar sonido' : 'Silenciar');
    expect(button.querySelector('svg')?.getAttribute('class')).toContain(icon);
  });

  it('places the video on ticks for 5,000 ms, and on every resize of the window after that', async () => {
    vi.useFakeTimers();
    render(<PipApp isMac={false} />);
    expect(fakeApi.setVideoRect).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTimeAsync(5_000));
    const duringFirstSeconds = fakeApi.setVideoRect.mock.calls.length;
    expect(duringFirstSeconds).toBe(11);
    await act(async () => vi.advanceTimersByTimeAsync(5_000));
    expect(fakeApi.setVideoRect).toHaveBeenCalledTimes(duringFirstSeconds);
    act(() => void window.dispatchEvent(new Event('resize')));
    expect(fakeApi.setVideoRect).toHaveBeenCalledTimes(duringFirstSeconds + 1);
    expect(fakeApi.setVideoRect.mock.lastCall?.[4]).toBe(window.innerHeight);
  });

  it('sends "pip-exit" and "pip-stop" from its buttons', async () => {
    render(<PipApp isMac={false} />);
    await act(settle);
    fireEvent.click(screen.getByTitle('Volver a la app'));
    fireEvent.click(screen.getByTitle('Detener'));
    await act(settle);
    expect(emitted()).toEqual(['pip-ready', 'pip-exit', 'pip-stop']);
  });
});
