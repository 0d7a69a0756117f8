// Eight invisible handles along the edges and corners of the window "pip" that resize it.
import type { CSSProperties } from 'react';
import { getCurrentWindow, type ResizeDirection } from '../../shell';
import { PIP_EDGE } from './pip-sizes';

const E = PIP_EDGE;
const HANDLES: Array<{ direction: ResizeDirection; cursor: string; style: CSSProperties }> = [
  { direction: 'North', cursor: 'ns-resize', style: { top: 0, left: E, right: E, height: E } },
  { direction: 'South', cursor: 'ns-resize', style: { bottom: 0, left: E, right: E, height: E } },
  { direction: 'West', cursor: 'ew-resize', style: { left: 0, top: E, bottom: E, width: E } },
  { direction: 'East', cursor: 'ew-resize', style: { right: 0, top: E, bottom: E, width: E } },
  { direction: 'NorthWest', cursor: 'nwse-resize', style: { top: 0, left: 0, width: E, height: E } },
  { direction: 'NorthEast', cursor: 'nesw-resize', style: { top: 0, right: 0, width: E, height: E } },
  { direction: 'SouthWest', cursor: 'nesw-resize', style: { bottom: 0, left: 0, width: E, height: E } },
  { direction: 'SouthEast', cursor: 'nwse-resize', style: { bottom: 0, right: 0, width: E, height: E } },
];

function startResize(direction: ResizeDirection): void {
  try {
    getCurrentWindow().startResizeDragging(direction).catch(() => undefined);
  } catch {
    // outside the shell
  }
}

export function PipResizeHandles() {
  return (
    <>
      {HANDLES.map(({ direction, cursor, style }) => (
        <div
          key={direction}
          data-direction={direction}
          style={{ ...style, cursor, position: 'fixed', zIndex: 50 }}
          onMouseDown={(event) => {
            if (event.button !== 0) return;
            event.preventDefault();
            startResize(direction);
          }}
        />
      ))}
    </>
  );
}
