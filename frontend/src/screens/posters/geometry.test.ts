import { describe, expect, it } from 'vitest';
import { gridGeometry } from './geometry';

describe('poster grid geometry', () => {
  it.each([
    [383, 1],
    [384, 2],
    [553, 2],
    [554, 3],
    [0, 1],
  ])('a width of %i px gives %i columns', (width, columns) => {
    expect(gridGeometry(width).columns).toBe(columns);
  });

  it('lays 1000 px out as five posters of 171.2 px, rows 324.8 px apart', () => {
    const { columns, cellWidth, rowHeight } = gridGeometry(1000);
    expect(columns).toBe(5);
    expect(cellWidth).toBeCloseTo(171.2);
    expect(rowHeight).toBeCloseTo(324.8);
  });
});
