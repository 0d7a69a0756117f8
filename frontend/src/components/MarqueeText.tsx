// A one-line label that slides an overflowing text sideways while its ".group" is hovered.
import { useLayoutEffect, useRef, useState, type CSSProperties } from 'react';

const MARQUEE_GAP_PX = 28;
const MARQUEE_SPEED_PX_S = 90;
const MARQUEE_MIN_S = 1.2;
const FADE = 'linear-gradient(to right, #000 calc(100% - 16px), transparent)';

// The box's style while the text overflows by shift px.
export function marqueeStyle(shift: number): CSSProperties | undefined {
  if (shift <= 0) return undefined;
  const distance = shift + MARQUEE_GAP_PX;
  return {
    '--marquee-shift': `${-distance}px`,
    '--marquee-dur': `${Math.max(MARQUEE_MIN_S, distance / MARQUEE_SPEED_PX_S)}s`,
    maskImage: FADE,
    WebkitMaskImage: FADE,
  } as CSSProperties;
}

export function MarqueeText({ text, className = '' }: { text: string; className?: string }) {
  const boxRef = useRef<HTMLDivElement>(null);
  const spanRef = useRef<HTMLSpanElement>(null);
  const [shift, setShift] = useState(0);

  useLayoutEffect(() => {
    const box = boxRef.current;
    const span = spanRef.current;
    if (!box || !span) return;
    const measure = () => {
      const overflow = span.scrollWidth - box.clientWidth;
      setShift(overflow > 1 ? overflow : 0);
    };
    // The observer's first report, after the page's own layout, is the first measure: measuring
    // here would lay the page out once more for every row a new list brings.
    if (typeof ResizeObserver === 'undefined') {
      measure();
      return;
    }
    const observer = new ResizeObserver(measure);
    observer.observe(box);
    return () => observer.disconnect();
  }, [text]);

  return (
    <div ref={boxRef} className={`overflow-hidden ${className}`} style={marqueeStyle(shift)}>
      <span
        ref={spanRef}
        className={shift > 0 ? 'marquee-text inline-block whitespace-nowrap' : 'block truncate'}
      >
        {text}
      </span>
    </div>
  );
}
