// Places the video over "pip-video-region": at mount and on every resize of the window, forced,
// and on ticks while the rectangle is fresh, so the picture keeps following the window's size.
import { useEffect } from 'react';
import { api } from '../../api';
import { PLACEMENT_TICK_MS, PlacementSender } from '../../playback';

export const PIP_VIDEO_REGION_ID = 'pip-video-region';

const monotonic = () => performance.now();

export function usePipPlacement(now: () => number = monotonic): void {
  useEffect(() => {
    // A changed rectangle is sent again on the ticks of the following 5,000 ms, as the back end
    // ignores the sends that come before the video has moved into this window.
    const sender = new PlacementSender((rect) => {
      api.setVideoRect(rect.x, rect.y, rect.w, rect.h, window.innerHeight).catch(() => undefined);
    }, now);
    const place = (force: boolean) => {
      const region = document.getElementById(PIP_VIDEO_REGION_ID);
      if (!region) return;
      const r = region.getBoundingClientRect();
      sender.offer({ x: r.left, y: r.top, w: r.width, h: r.height }, force);
    };
    const onResize = () => place(true);
    place(true);
    const timer = setInterval(() => place(false), PLACEMENT_TICK_MS);
    window.addEventListener('resize', onResize);
    return () => {
      clearInterval(timer);
      window.removeEventListener('resize', onResize);
    };
  }, [now]);
}
