// The poster grid's columns and row height, from the width of its scrolling area alone.
export const GRID_PADDING_X = 32;
export const GRID_GAP = 20;
export const GRID_ROW_GAP = 24;
export const POSTER_MIN_WIDTH = 150;
export const POSTER_CAPTION_HEIGHT = 44;
const POSTER_ASPECT = 1.5;

export interface GridGeometry {
  columns: number;
  cellWidth: number;
  rowHeight: number;
}

export function gridGeometry(width: number): GridGeometry {
  const inner = Math.max(0, width - 2 * GRID_PADDING_X);
  const columns = Math.max(1, Math.floor((inner + GRID_GAP) / (POSTER_MIN_WIDTH + GRID_GAP)));
  const cellWidth = (inner - (columns - 1) * GRID_GAP) / columns;
  return { columns, cellWidth, rowHeight: cellWidth * POSTER_ASPECT + POSTER_CAPTION_HEIGHT + GRID_ROW_GAP };
}
