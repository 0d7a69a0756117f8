import { fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { Modal } from './Modal';

function Opener({ onClose }: { onClose: () => void }) {
  const [open, setOpen] = useState(false);
  return (
    <div>
      <button type="button" onClick={() => setOpen(true)}>
        open
      </button>
      {open && (
        <Modal
          title="Dialog"
          onClose={() => {
            onClose();
            setOpen(false);
          }}
        >
          <button type="button">first</button>
          <button type="button" disabled>
            off
          </button>
          <input aria-label="middle" />
          <button type="button">last</button>
        </Modal>
      )}
    </div>
  );
}

describe('Modal', () => {
  it('focuses its first control, keeps Tab inside, closes on Escape and gives the focus back', () => {
    const onClose = vi.fn();
    render(<Opener onClose={onClose} />);
    const opener = screen.getByText('open');
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement).toBe(screen.getByText('first'));
    screen.getByText('last').focus();
    expect(fireEvent.keyDown(window, { key: 'Tab' })).toBe(false);
    expect(document.activeElement).toBe(screen.getByText('first'));
    expect(fireEvent.keyDown(window, { key: 'Tab', shiftKey: true })).toBe(false);
    expect(document.activeElement).toBe(screen.getByText('last'));
    screen.getByLabelText('middle').focus();
    expect(fireEvent.keyDown(window, { key: 'Tab' })).toBe(true);
    opener.focus();
    fireEvent.keyDown(window, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(screen.getByText('last'));

    const bubbling = vi.fn();
    window.addEventListener('keydown', bubbling);
    fireEvent.keyDown(screen.getByText('last'), { key: 'Escape' });
    window.removeEventListener('keydown', bubbling);
    expect(bubbling).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalledOnce();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('closes on a click outside the box only', () => {
    const onClose = vi.fn();
    render(
      <Modal title="T" onClose={onClose}>
        <p>inside</p>
      </Modal>,
    );
    fireEvent.click(screen.getByText('inside'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('dialog').parentElement!);
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('lets Escape reach both of two stacked dialogs', () => {
    const outer = vi.fn();
    const inner = vi.fn();
    render(
      <Modal title="outer" onClose={outer}>
        <Modal title="inner" onClose={inner} z={70}>
          <button type="button">x</button>
        </Modal>
      </Modal>,
    );
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(outer).toHaveBeenCalledOnce();
    expect(inner).toHaveBeenCalledOnce();
  });
});
