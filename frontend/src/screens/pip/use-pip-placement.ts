// Places the video over "pip-video-region": at mount, on ticks for the first 5,000 ms, and on every
// resize of the window, so the picture keeps following the window's size.
import { useEffect } from 'react';
import { api } from '../../api';
import { PLACEMENT_RESEND_MS, PLACEMENT_TICK_MS } from '../../playback';

export const PIP_VIDEO_REGION_ID = 'pip-video-region';

const monotonic = () => performance.now();

export function usePipPlacement(now: () => number = monotonic): void {
  useEffect(() => {
    let firstSend: number | null = null;
    const place = (force: boolean) => {
      const time = now();
      if (!force && firstSend !== null && time - firstSend > PLACEMENT_RESEND_MS) return;
      const region = document.getElementById(PIP_VIDEO_REGION_ID);
      if (!region) return;
      const r = region.getBoundingClientRect();
      firstSend ??= time;
      api.setVideoRect(r.left, r.top, r.width, r.height, window.innerHeight).catch(() => undefined);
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
