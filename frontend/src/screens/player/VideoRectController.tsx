// Places the native video over its region of the window "main"; renders nothing.
import { useEffect } from 'react';
import { api } from '../../api';
import {
  HOME_LIVE_REGION_ID,
  PLACEMENT_TICK_MS,
  PlacementSender,
  VIDEO_REGION_ID,
  videoRectFor,
  type Rect,
} from '../../playback';
import { useAppStore } from '../../store';

function rectOf(id: string): Rect | null {
  const element = document.getElementById(id);
  if (!element) return null;
  const r = element.getBoundingClientRect();
  return { x: r.left, y: r.top, w: r.width, h: r.height };
}

function startPlacement(): () => void {
  const sender = new PlacementSender((rect) => {
    // A failed send is sent again by the next tick while the rectangle is fresh.
    api.setVideoRect(rect.x, rect.y, rect.w, rect.h, window.innerHeight).catch(() => undefined);
  });
  const place = (force: boolean) => {
    const rect = videoRectFor(useAppStore.getState(), {
      width: window.innerWidth,
      height: window.innerHeight,
      rectOf,
    });
    if (rect) sender.offer(rect, force);
  };
  const tick = () => place(false);

  const sizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(tick);
  const observeRegions = () => {
    if (!sizes) return;
    sizes.disconnect();
    for (const id of [VIDEO_REGION_ID, HOME_LIVE_REGION_ID]) {
      const element = document.getElementById(id);
      if (element) sizes.observe(element);
    }
  };
  // Regions rendered later are found again after every structural change.
  const structure = new MutationObserver(() => {
    observeRegions();
    tick();
  });
  structure.observe(document.body, {
    childList: true,
    subtree: true,
    attributes: true,
    attributeFilter: ['style', 'class'],
  });
  observeRegions();
  window.addEventListener('resize', tick);
  document.addEventListener('scroll', tick, true);
  const unsubscribe = useAppStore.subscribe(tick);
  const timer = setInterval(tick, PLACEMENT_TICK_MS);
  place(true);

  return () => {
    clearInterval(timer);
    unsubscribe();
    document.removeEventListener('scroll', tick, true);
    window.removeEventListener('resize', tick);
    structure.disconnect();
    sizes?.disconnect();
  };
}

export function VideoRectController() {
  const videoMode = useAppStore((s) => s.videoMode);

  useEffect(() => {
    if (videoMode === 'off' || videoMode === 'pip') return;
    return startPlacement();
  }, [videoMode]);

  return null;
}
