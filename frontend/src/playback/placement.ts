// Where the native video window goes in the window "main", and when that is sent again.
import type { PlayerStatus } from '../api-types';
import type { PlayStatus, VideoMode } from './playback-slice';
import { isVideoLoading } from './video-loading';

export const FULLSCREEN_BAR_HEIGHT = 50;
export const TRACKS_PANEL_WIDTH = 320;
export const OFFSCREEN_RECT: Rect = { x: -10_000, y: 0, w: 2, h: 2 };
export const VIDEO_REGION_ID = 'video-region';
export const HOME_LIVE_REGION_ID = 'home-live-region';
export const PLACEMENT_TICK_MS = 500;
// A changed rectangle is sent on every tick for this long, as the back end may miss an early one.
export const PLACEMENT_RESEND_MS = 5_000;
// The preview moves this far beyond its own width while the tracks panel is open.
const PREVIEW_ASIDE_PX = 100;
// Below this position the picture counts as still loading.
const LOADED_POS_S = 0.5;

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface PlacementInput {
  videoMode: VideoMode;
  playStatus: PlayStatus;
  playerStatus: PlayerStatus | null;
  videoError: string | null;
  tracksPanel: boolean;
}

export interface Viewport {
  width: number;
  height: number;
  // The bounding rectangle of the element with that id, or null when it is not in the page.
  rectOf: (id: string) => Rect | null;
}

// The rectangle for this state, or null when nothing is to be sent (no element, or no placement).
export function videoRectFor(input: PlacementInput, view: Viewport): Rect | null {
  const position = input.playerStatus?.time_pos ?? 0;
  const loading = isVideoLoading(input.playStatus, input.playerStatus) && position < LOADED_POS_S;
  const hidden = input.videoError !== null || (loading && input.videoMode !== 'home');
  switch (input.videoMode) {
    case 'off':
    case 'pip':
      return null;
    case 'home':
      return hidden ? OFFSCREEN_RECT : view.rectOf(HOME_LIVE_REGION_ID);
    case 'fullscreen':
      if (hidden) return OFFSCREEN_RECT;
      return {
        x: input.tracksPanel ? -TRACKS_PANEL_WIDTH : 0,
        y: 0,
        w: view.width,
        h: Math.max(1, view.height - FULLSCREEN_BAR_HEIGHT),
      };
    case 'preview': {
      if (hidden) return OFFSCREEN_RECT;
      const region = view.rectOf(VIDEO_REGION_ID);
      if (!region) return null;
      return input.tracksPanel ? { ...region, x: -(region.w + PREVIEW_ASIDE_PX) } : region;
    }
  }
}

export function rectKey(rect: Rect): string {
  return [rect.x, rect.y, rect.w, rect.h].map((v) => Math.round(v)).join(',');
}

// Sends a rectangle when it changed, on every call for 5,000 ms after that, and always when forced.
export class PlacementSender {
  private lastKey = '';
  private changedAt = 0;

  constructor(
    private readonly send: (rect: Rect) => void,
    private readonly now: () => number = () => performance.now(),
  ) {}

  offer(rect: Rect, force: boolean): void {
    const key = rectKey(rect);
    const time = this.now();
    if (key === this.lastKey && !force && time - this.changedAt > PLACEMENT_RESEND_MS) return;
    if (key !== this.lastKey) {
      this.lastKey = key;
      this.changedAt = time;
    }
    this.send(rect);
  }
}
