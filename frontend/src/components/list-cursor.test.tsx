import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { nextCursorIndex, useListCursor } from './list-cursor';

describe('nextCursorIndex', () => {
  it.each([
    ['ArrowDown', 3, 0, 1, null],
    ['Home', 7, 10, 1, 0],
    ['End', null, 10, 1, 9],
    ['ArrowUp', null, 10, 1, 0],
    ['ArrowRight', null, 10, 5, 0],
    ['ArrowRight', 9, 10, 5, 9],
    ['ArrowLeft', 0, 10, 5, 0],
    ['ArrowDown', 0, 10, 5, 5],
    ['ArrowDown', 7, 10, 5, 9],
    ['ArrowUp', 7, 10, 5, 2],
    ['ArrowUp', 3, 10, 5, 0],
    ['PageDown', 3, 10, 1, null],
    ['a', 3, 10, 1, null],
  ])('%s from %o with %i items in %i columns gives %o', (key, current, count, columns, expected) => {
    expect(nextCursorIndex(key, current, count, columns)).toBe(expected);
  });
});

function List({ count, resetKey, onActivate }: { count: number; resetKey: string; onActivate: (i: number) => void }) {
  const { cursor, onKeyDown, onBlur, onItemClick } = useListCursor(count, 1, onActivate, resetKey);
  return (
    <div>
      <div role="listbox" tabIndex={0} onKeyDown={onKeyDown} onBlur={onBlur}>
        {Array.from({ length: count }, (_, i) => (
          <button key={i} type="button" onClick={() => onItemClick(i)}>
            {i === cursor ? `[${i}]` : String(i)}
          </button>
        ))}
      </div>
      <input aria-label="outside" />
    </div>
  );
}

describe('useListCursor', () => {
  const setup = (count = 20) => {
    const onActivate = vi.fn();
    const view = render(<List count={count} resetKey="a" onActivate={onActivate} />);
    const list = screen.getByRole('listbox');
    const shown = () => screen.queryByText(/^\[\d+\]$/)?.textContent ?? null;
    return { onActivate, view, list, shown };
  };

  it('shows the cursor on the first arrow, activates with Enter and space, not without a cursor', () => {
    const { onActivate, list, shown } = setup();
    fireEvent.keyDown(list, { key: 'Enter' });
    expect(onActivate).not.toHaveBeenCalled();
    fireEvent.keyDown(list, { key: 'ArrowDown' });
    expect(shown()).toBe('[0]');
    fireEvent.keyDown(list, { key: 'End' });
    expect(shown()).toBe('[19]');
    fireEvent.keyDown(list, { key: 'Enter' });
    fireEvent.keyDown(list, { key: ' ', code: 'Space' });
    expect(onActivate.mock.calls).toEqual([[19], [19]]);
  });

  it('goes on from a clicked item, hides its frame on blur and keeps the index', () => {
    const { onActivate, list, shown } = setup();
    fireEvent.click(screen.getByText('10'));
    expect(onActivate).toHaveBeenCalledWith(10);
    expect(shown()).toBeNull();
    fireEvent.keyDown(list, { key: 'ArrowDown' });
    expect(shown()).toBe('[11]');
    fireEvent.blur(list, { relatedTarget: screen.getByLabelText('outside') });
    expect(shown()).toBeNull();
    fireEvent.keyDown(list, { key: 'ArrowDown' });
    expect(shown()).toBe('[12]');
    fireEvent.blur(list, { relatedTarget: screen.getByText('3') });
    expect(shown()).toBe('[12]');
  });

  it('forgets the cursor when the list changes and clamps it when the list shrinks', () => {
    const { onActivate, view, list, shown } = setup();
    fireEvent.keyDown(list, { key: 'End' });
    view.rerender(<List count={5} resetKey="a" onActivate={onActivate} />);
    expect(shown()).toBe('[4]');
    act(() => view.rerender(<List count={5} resetKey="b" onActivate={onActivate} />));
    expect(shown()).toBeNull();
    fireEvent.keyDown(screen.getByRole('listbox'), { key: 'ArrowDown' });
    expect(shown()).toBe('[0]');
  });
});

describe('useListCursor with keys faster than renders', () => {
  it('moves once per key when several arrive before the next render', () => {
    const onActivate = vi.fn();
    render(<List count={20} resetKey="a" onActivate={onActivate} />);
    const list = screen.getByRole('listbox');
    // Three keys and Enter inside one task, as a driver may send them.
    act(() => {
      for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter']) {
        list.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
      }
    });
    expect(onActivate).toHaveBeenCalledWith(2);
    expect(screen.getByText('[2]')).toBeTruthy();
  });
});
