import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlayerStatus, TrackInfo } from '../../api-types';
import { readStoredMuted } from '../../prefs';
import { useAppStore } from '../../store';
import { deferred, settle } from '../../test/deferred';
import { fakeApi, resetFakeApi } from '../../test/fake-api';
import { ControlBar } from './ControlBar';

vi.mock('../../api', async () => ({ api: (await import('../../test/fake-api')).fakeApi }));

const initial = useAppStore.getState();
const track = (id: number, title: string | null, lang: string | null, selected = false, kind: 'audio' | 'sub' = 'audio'): TrackInfo =>
  ({ id, kind, title, lang, selected });
const status = (s: Partial<PlayerStatus> = {}): PlayerStatus => ({
  active: true, paused: false, buffering: false, time_pos: 65, duration: 600, seekable: true, volume: 80, muted: false,
  audio_tracks: [], sub_tracks: [], ...s,
});

beforeEach(() => {
  localStorage.clear();
  resetFakeApi();
  useAppStore.setState({ ...initial, language: 'en', contentType: 'movie', playStatus: 'playing' });
});

const show = (s: PlayerStatus | null, variant: 'preview' | 'fullscreen' = 'fullscreen', pip = false) => {
  useAppStore.setState({ playerStatus: s });
  return render(<ControlBar variant={variant} title="Film" pipSupported={pip} />);
};

describe('ControlBar', () => {
  it('shows a live bar: EN VIVO, no seek bar, time or track buttons; its last button shrinks to the preview', () => {
    useAppStore.setState({ contentType: 'live', videoMode: 'fullscreen' });
    show(status({ audio_tracks: [track(1, 'A', null), track(2, 'B', null)], sub_tracks: [track(3, 'S', null, false, 'sub')] }));
    expect(screen.getByText('EN VIVO')).toBeTruthy();
    expect(screen.queryByRole('slider', { name: 'seek' })).toBeNull();
    expect(screen.queryByText('1:05 / 10:00')).toBeNull();
    expect(screen.queryByTitle('Audio tracks')).toBeNull();
    fireEvent.click(screen.getByTitle('Minimize'));
    expect(useAppStore.getState().videoMode).toBe('preview');
  });

  it.each([
    [0, false], [1, false], [1.5, true],
  ])('a movie of duration %s shows the seek bar and time: %s', (duration, shown) => {
    show(status({ duration, time_pos: 0 }));
    expect(screen.queryByRole('slider', { name: 'seek' }) !== null).toBe(shown);
  });

  it('seeks once, on release, to the dragged position', async () => {
    show(status());
    const bar = screen.getByRole('slider', { name: 'seek' });
    fireEvent.change(bar, { target: { value: '300' } });
    fireEvent.change(bar, { target: { value: '600' } });
    expect(fakeApi.seek).not.toHaveBeenCalled();
    fireEvent.pointerUp(bar);
    await act(settle);
    expect(fakeApi.seek.mock.calls).toEqual([[600]]);
    expect(fakeApi.playerStatus).toHaveBeenCalledOnce();
  });

  it('labels the track buttons: one audio track shows none, the selected one its label, no subtitle "Off"', () => {
    const view = show(status({ audio_tracks: [track(1, 'Only', null, true)], sub_tracks: [track(5, null, 'eng', false, 'sub')] }));
    expect(screen.queryByTitle('Audio tracks')).toBeNull();
    expect(screen.getByTitle('Subtitles').textContent).toBe('Off');
    view.unmount();
    show(status({ audio_tracks: [track(1, null, 'spa'), track(2, null, 'eng', true)] }));
    expect(screen.getByTitle('Audio tracks').textContent).toBe('ENG');
    fireEvent.click(screen.getByTitle('Audio tracks'));
    expect(useAppStore.getState().tracksPanel).toBe(true);
  });

  it.each([
    [0, false, 'lucide-volume-x'], [49, false, 'lucide-volume-1'], [50, false, 'lucide-volume-2'], [90, true, 'lucide-volume-x'],
  ])('volume %i (muted %s) shows %s', (volume, muted, icon) => {
    show(status({ volume, muted }));
    const button = screen.getByTitle(muted ? 'Unmute' : 'Mute');
    expect(button.querySelector('svg')?.getAttribute('class')).toContain(icon);
  });

  it('unmutes when the slider moves while muted, storing both', () => {
    localStorage.setItem('iptv.muted', '1');
    show(status({ muted: true, volume: 70 }));
    expect(screen.getByTitle('Unmute')).toBeTruthy();
    expect(screen.getByRole<HTMLInputElement>('slider', { name: 'Volume' }).value).toBe('0');
    fireEvent.change(screen.getByRole('slider', { name: 'Volume' }), { target: { value: '40' } });
    expect(fakeApi.setVolume.mock.calls).toEqual([[40]]);
    expect(fakeApi.setMute.mock.calls).toEqual([[false]]);
    expect(readStoredMuted()).toBe(false);
    expect(useAppStore.getState().playerStatus).toMatchObject({ volume: 40, muted: false });
  });

  it('offers picture-in-picture only where the platform has it, and the last button by variant', () => {
    const view = show(status(), 'preview', false);
    expect(screen.queryByTitle('Picture in picture')).toBeNull();
    fireEvent.click(screen.getByTitle('Fullscreen'));
    expect(useAppStore.getState().videoMode).toBe('fullscreen');
    view.unmount();
    show(status(), 'fullscreen', true);
    expect(screen.getByTitle('Picture in picture')).toBeTruthy();
    expect(screen.getByTitle('Stop')).toBeTruthy();
  });

  it.each([
    ['pause', true, 'Pause', 'Play', { paused: true }],
    ['pause', false, 'Pause', 'Play', { paused: true }],
    ['mute', true, 'Mute', 'Unmute', { muted: true }],
    ['mute', false, 'Mute', 'Unmute', { muted: true }],
  ] as const)('changes nothing on screen while the %s is on its way (taken: %s), and reads the status only once it is taken', async (_, taken, before, after, changed) => {
    const answer = deferred<null>();
    (before === 'Pause' ? fakeApi.setPause : fakeApi.setMute).mockReturnValue(answer.promise);
    fakeApi.playerStatus.mockResolvedValue(status(changed));
    useAppStore.setState({ videoMode: 'fullscreen' });
    show(status());
    fireEvent.click(screen.getByTitle(before));
    await act(settle);
    expect(screen.getByTitle(before)).toBeTruthy();
    expect(fakeApi.playerStatus).not.toHaveBeenCalled();
    await act(async () => {
      if (taken) answer.resolve(null);
      else answer.reject(new Error('__error_internal__'));
      await settle();
    });
    expect(fakeApi.playerStatus).toHaveBeenCalledTimes(taken ? 1 : 0);
    expect(screen.getByTitle(taken ? after : before)).toBeTruthy();
  });

  it('sends the opposite pause state and reads the status after it', async () => {
    show(status({ paused: true }));
    fireEvent.click(screen.getByTitle('Play'));
    await act(settle);
    expect(fakeApi.setPause.mock.calls).toEqual([[false]]);
    expect(fakeApi.playerStatus).toHaveBeenCalledOnce();
  });
});
