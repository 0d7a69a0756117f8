import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../store';
import { PinPrompt } from './PinPrompt';

describe('PinPrompt', () => {
  const verify = vi.fn<(pin: string) => Promise<boolean>>();
  beforeEach(() => {
    verify.mockReset();
    useAppStore.setState({ verifyParentalPin: verify, language: 'en' });
  });

  it('keeps digits only, sends short entries by Enter only, and empties the field after a wrong PIN', async () => {
    const onSuccess = vi.fn();
    render(<PinPrompt title="Locked" onSuccess={onSuccess} onClose={() => undefined} />);
    const field = screen.getByPlaceholderText('••••');
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: '1a2-3' } });
    expect((field as HTMLInputElement).value).toBe('123');
    const unlock = screen.getByText('Desbloquear');
    expect((unlock as HTMLButtonElement).disabled).toBe(true);
    verify.mockResolvedValueOnce(false);
    await act(async () => {
      fireEvent.keyDown(field, { key: 'Enter' });
    });
    expect(verify).toHaveBeenCalledWith('123');
    expect(screen.getByText('Wrong PIN.')).toBeTruthy();
    expect((field as HTMLInputElement).value).toBe('');
    fireEvent.change(field, { target: { value: '9' } });
    expect(screen.queryByText('Wrong PIN.')).toBeNull();

    fireEvent.change(field, { target: { value: '2468' } });
    verify.mockResolvedValueOnce(true);
    await act(async () => {
      fireEvent.click(unlock);
    });
    expect(onSuccess).toHaveBeenCalledOnce();
  });
});
