// Window drag regions: a left press on a marked area moves the window, a double press maximizes it.
import { getCurrentWindow } from './window';

export const DRAG_REGION_ATTRIBUTE = 'data-lumora-drag-region';

// Spread onto an element to make it a drag region.
export const dragRegion = { [DRAG_REGION_ATTRIBUTE]: '' } as const;

// Controls inside a region keep their own presses.
const INTERACTIVE =
  'button, a[href], input, textarea, select, option, label, summary, [contenteditable=""], ' +
  '[contenteditable="true"], [role="button"], [role="slider"], [role="link"], [role="checkbox"], ' +
  '[role="tab"], [role="menuitem"], [role="option"]';

// The drag region the press lands in, or null when it lands on a control or outside every region.
export function dragRegionOf(target: EventTarget | null): Element | null {
  if (!(target instanceof Element)) return null;
  for (let node: Element | null = target; node; node = node.parentElement) {
    if (node.matches(INTERACTIVE)) return null;
    const marker = node.getAttribute(DRAG_REGION_ATTRIBUTE);
    if (marker !== null) return marker === 'false' ? null : node;
  }
  return null;
}

function onMouseDown(event: MouseEvent): void {
  if (event.button !== 0 || !dragRegionOf(event.target)) return;
  let current;
  try {
    current = getCurrentWindow();
  } catch {
    return;
  }
  event.preventDefault();
  const call = event.detail === 2 ? current.toggleMaximize() : current.startDragging();
  call.catch(() => undefined);
}

// Installs the document-wide press handler once; returns its removal.
export function installDragRegions(doc: Document = document): () => void {
  doc.addEventListener('mousedown', onMouseDown);
  return () => doc.removeEventListener('mousedown', onMouseDown);
}
