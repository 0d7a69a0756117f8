import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChannelRow, PlayerStatus, TrackInfo } from '../../api-types';
import { getResumePosition, saveResumePosition } from '../../prefs';
import { useAppStore } from '../../store';
import { settle } from '../../test/deferred';
import { channelRows, fakeApi, resetFakeApi } from '../../test/fake-api';
import { BAR_HIDE_DELAY_MS, FullscreenBar } from './FullscreenBar';
import { ResumePrompt } from './ResumePrompt';
import { TracksPanel } from './TracksPanel';

vi.mock('../../api', async () => ({ api: (await import('../../test/fake-api')).fakeApi }));

const initial = useAppStore.getState();
const sub = (id: number, title: string, selected: boolean): TrackInfo => ({ id, kind: 'sub', title, lang: null, selected });
const status = (s: Partial<PlayerStatus> = {}): PlayerStatus => ({
  active: true, paused: false, buffering: false, time_pos: 65, duration: 600, seekable: true, volume: 80, muted: false,
  audio_tracks: [], sub_tracks: [], ...s,
});
const escape = () => act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));

beforeEach(() => {
  localStorage.clear();
  resetFakeApi();
  useAppStore.setState({ ...initial, language: 'en' });
});
afterEach(() => vi.useRealTimers());

describe('TracksPanel', () => {
  it('shows the off option selected at once when chosen, then reads the status', async () => {
    useAppStore.setState({ tracksPanel: true, playerStatus: status({ sub_tracks: [sub(3, 'Español', true)] }) });
    render(<TracksPanel />);
    const off = screen.getByRole('button', { name: 'Off' });
    expect(off.getAttribute('aria-pressed')).toBe('false');
    fireEvent.click(off);
    expect(fakeApi.setSubTrack.mock.calls).toEqual([[-1]]);
    expect(screen.getByRole('button', { name: 'Off' }).getAttribute('aria-pressed')).toBe('true');
    await act(settle);
    expect(fakeApi.playerStatus).toHaveBeenCalledOnce();
  });

  it('without a status shows no audio, the off option selected and no subtitles', () => {
    useAppStore.setState({ tracksPanel: true });
    render(<TracksPanel />);
    expect(screen.getByText('No audio tracks.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Off' }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByText('This content has no subtitles.')).toBeTruthy();
  });

  it('takes Escape before the fullscreen bar: only the panel closes', () => {
    useAppStore.setState({
      tracksPanel: true, videoMode: 'fullscreen', contentType: 'movie', playStatus: 'playing', playerStatus: status(),
      currentUrl: 'http://s/m',
    });
    render(
      <>
        <FullscreenBar />
        <TracksPanel />
      </>,
    );
    escape();
    expect(useAppStore.getState()).toMatchObject({ tracksPanel: false, videoMode: 'fullscreen' });
    expect(fakeApi.stop).not.toHaveBeenCalled();
  });
});

describe('FullscreenBar', () => {
  const controls = () => screen.getByTestId('fullscreen-controls').className;

  it('fades the controls of a movie 2,800 ms after the last pointer move, and keeps a live bar', () => {
    vi.useFakeTimers();
    useAppStore.setState({ videoMode: 'fullscreen', contentType: 'movie', playStatus: 'playing', playerStatus: status() });
    render(<FullscreenBar />);
    act(() => {
      vi.advanceTimersByTime(BAR_HIDE_DELAY_MS - 1);
    });
    expect(controls()).toContain('opacity-100');
    act(() => void window.dispatchEvent(new MouseEvent('mousemove')));
    act(() => {
      vi.advanceTimersByTime(BAR_HIDE_DELAY_MS - 1);
    });
    expect(controls()).toContain('opacity-100');
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(controls()).toContain('opacity-0');
    act(() => useAppStore.setState({ tracksPanel: true }));
    expect(controls()).toContain('opacity-100');
    act(() => useAppStore.setState({ tracksPanel: false, contentType: 'live' }));
    act(() => {
      vi.advanceTimersByTime(10_000);
    });
    expect(controls()).toContain('opacity-100');
  });

  it('covers the window while loading and shows the error in place of the bar', () => {
    useAppStore.setState({ videoMode: 'fullscreen', contentType: 'movie', playStatus: 'loading', playerStatus: null });
    render(<FullscreenBar />);
    expect(screen.getByText('Loading…')).toBeTruthy();
    act(() => useAppStore.setState({ videoError: 'La reproducción se interrumpió.' }));
    expect(screen.getByText('La reproducción se interrumpió.')).toBeTruthy();
    expect(screen.getByText('Reintentar')).toBeTruthy();
  });

  it('on Escape stops a movie and takes a live channel back to the preview', async () => {
    useAppStore.setState({ videoMode: 'fullscreen', contentType: 'live', playStatus: 'playing', playerStatus: status() });
    render(<FullscreenBar />);
    escape();
    await act(settle);
    expect(useAppStore.getState().videoMode).toBe('preview');
    act(() => useAppStore.setState({ videoMode: 'fullscreen', contentType: 'movie' }));
    escape();
    await act(settle);
    expect(useAppStore.getState().videoMode).toBe('off');
    expect(fakeApi.stop).toHaveBeenCalledOnce();
  });
});

describe('ResumePrompt', () => {
  const movie = (url: string): ChannelRow => ({ ...channelRows(1, { contentType: 'movie' })[0]!, url });

  it('offers the stored position of a movie above 30 s and resumes from it', async () => {
    saveResumePosition('http://s/m/1', 3_725, 7_200);
    render(<ResumePrompt />);
    await act(() => useAppStore.getState().playChannel(movie('http://s/m/1')));
    expect(screen.getByText('Resume from 1:02:05')).toBeTruthy();
    expect(fakeApi.playUrl).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('Resume from 1:02:05'));
    await act(settle);
    expect(fakeApi.playUrl.mock.calls).toEqual([['http://s/m/1', 3_725]]);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('plays from the start and forgets the position when dismissed with Escape', async () => {
    saveResumePosition('http://s/m/2', 95, 600);
    render(<ResumePrompt />);
    await act(() => useAppStore.getState().playChannel(movie('http://s/m/2')));
    expect(screen.getByText('Resume from 1:35')).toBeTruthy();
    escape();
    await act(settle);
    expect(fakeApi.playUrl.mock.calls).toEqual([['http://s/m/2', 0]]);
    expect(getResumePosition('http://s/m/2')).toBe(0);
  });

  it('does not show for a position of 30 s', async () => {
    saveResumePosition('http://s/m/3', 30, 600);
    render(<ResumePrompt />);
    await act(() => useAppStore.getState().playChannel(movie('http://s/m/3')));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(fakeApi.playUrl.mock.calls).toEqual([['http://s/m/3', 0]]);
  });
});
