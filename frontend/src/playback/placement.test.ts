import { describe, expect, it } from 'vitest';
import type { PlayerStatus } from '../api-types';
import {
  FULLSCREEN_BAR_HEIGHT,
  OFFSCREEN_RECT,
  PlacementSender,
  videoRectFor,
  type PlacementInput,
  type Rect,
  type Viewport,
} from './placement';

const playing = (time_pos: number, extra: Partial<PlayerStatus> = {}): PlayerStatus => ({
  active: true, paused: false, buffering: false, time_pos, duration: 0, seekable: false, volume: 100, muted: false,
  audio_tracks: [], sub_tracks: [], ...extra,
});
const regions: Record<string, Rect> = {
  'video-region': { x: 600.4, y: 80.6, w: 480, h: 270 },
  'home-live-region': { x: 40, y: 300, w: 640, h: 360 },
};
const view: Viewport = { width: 1280, height: 720, rectOf: (id) => regions[id] ?? null };
const base: PlacementInput = {
  videoMode: 'preview', playStatus: 'playing', playerStatus: playing(3), videoError: null, tracksPanel: false,
};

describe('videoRectFor', () => {
  const cases: Array<{ name: string; input: Partial<PlacementInput>; view?: Viewport; expected: Rect | null }> = [
    { name: 'preview over its region', input: {}, expected: regions['video-region']! },
    { name: 'preview beside the open tracks panel', input: { tracksPanel: true },
      expected: { x: -580, y: 80.6, w: 480, h: 270 } },
    { name: 'preview without its region sends nothing', input: {}, view: { ...view, rectOf: () => null }, expected: null },
    { name: 'fullscreen above the bar', input: { videoMode: 'fullscreen' },
      expected: { x: 0, y: 0, w: 1280, h: 720 - FULLSCREEN_BAR_HEIGHT } },
    { name: 'fullscreen shifted by the tracks panel', input: { videoMode: 'fullscreen', tracksPanel: true },
      expected: { x: -320, y: 0, w: 1280, h: 670 } },
    { name: 'fullscreen in a tiny window keeps a height of 1', input: { videoMode: 'fullscreen' },
      view: { ...view, height: 30 }, expected: { x: 0, y: 0, w: 1280, h: 1 } },
    { name: 'home over the tile', input: { videoMode: 'home' }, expected: regions['home-live-region']! },
    { name: 'home stays over the tile while loading', input: { videoMode: 'home', playerStatus: null },
      expected: regions['home-live-region']! },
    { name: 'preview parked while no status is known', input: { playerStatus: null }, expected: OFFSCREEN_RECT },
    { name: 'fullscreen parked while buffering', input: { videoMode: 'fullscreen', playerStatus: playing(0.3, { buffering: true }) },
      expected: OFFSCREEN_RECT },
    { name: 'paused below 0.5 s counts as loaded', input: { playerStatus: playing(0.2, { paused: true }) },
      expected: regions['video-region']! },
    { name: 'preview parked on an error', input: { videoError: 'x' }, expected: OFFSCREEN_RECT },
    { name: 'home parked on an error', input: { videoMode: 'home', videoError: 'x' }, expected: OFFSCREEN_RECT },
    { name: 'pip places nothing here', input: { videoMode: 'pip' }, expected: null },
    { name: 'off places nothing', input: { videoMode: 'off' }, expected: null },
  ];
  it.each(cases)('$name', ({ input, view: v, expected }) => {
    expect(videoRectFor({ ...base, ...input }, v ?? view)).toEqual(expected);
  });
});

describe('PlacementSender', () => {
  function sender() {
    let time = 0;
    const sent: Rect[] = [];
    const s = new PlacementSender((rect) => sent.push(rect), () => time);
    return { s, sent, at: (t: number) => (time = t) };
  }
  const rect = (x: number): Rect => ({ x, y: 0, w: 100, h: 50 });

  it('sends a changed rectangle on every offer for 5,000 ms, then not again', () => {
    const { s, sent, at } = sender();
    s.offer(rect(10), true);
    at(4_999);
    s.offer(rect(10), false);
    at(5_000);
    s.offer(rect(10), false);
    expect(sent).toHaveLength(3);
    at(5_001);
    s.offer(rect(10), false);
    s.offer(rect(10.4), false);
    expect(sent).toHaveLength(3);
  });

  it('sends a move of a pixel at once and restarts the 5,000 ms; a forced offer always sends', () => {
    const { s, sent, at } = sender();
    s.offer(rect(10), false);
    at(9_000);
    s.offer(rect(10), false);
    s.offer(rect(11), false);
    at(13_000);
    s.offer(rect(11), false);
    at(14_500);
    s.offer(rect(11), false);
    s.offer(rect(11), true);
    expect(sent.map((r) => r.x)).toEqual([10, 11, 11, 11]);
  });

  it('sends the unrounded values, keyed by the rounded ones', () => {
    const { s, sent, at } = sender();
    s.offer(rect(10.2), false);
    at(6_000);
    s.offer(rect(9.6), false);
    expect(sent).toEqual([rect(10.2)]);
  });
});
