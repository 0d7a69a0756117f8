import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../store';
import { settle } from '../../test/deferred';
import { fakeApi, resetFakeApi } from '../../test/fake-api';
import { ParentalPanel } from './ParentalPanel';

vi.mock('../../api', async () => ({ api: (await import('../../test/fake-api')).fakeApi }));

const initial = useAppStore.getState();
const none = { live: [], movie: [], series: [] };

// The PIN is hashed with PBKDF2 through WebCrypto, which settles on the event loop: poll, letting
// React apply each round's updates, until the check holds.
async function until(check: () => unknown) {
  await vi.waitFor(
    async () => {
      await act(settle);
      expect(check()).toBeTruthy();
    },
    { timeout: 3000 },
  );
}
const hashing = () => act(async () => new Promise<void>((resolve) => setTimeout(resolve, 200)));

const pinField = (placeholder: string) => screen.getByPlaceholderText<HTMLInputElement>(placeholder);
const type = (placeholder: string, value: string) => fireEvent.change(pinField(placeholder), { target: { value } });
const createButton = () => screen.getByRole<HTMLButtonElement>('button', { name: 'Create PIN' });

async function enterPin(pin: string) {
  fireEvent.change(screen.getByPlaceholderText('••••'), { target: { value: pin } });
  fireEvent.click(screen.getByRole('button', { name: 'Desbloquear' }));
  await hashing();
}

async function createPin(pin: string) {
  type('New PIN', pin);
  type('Repeat PIN', pin);
  fireEvent.click(createButton());
  await until(() => screen.queryByText('PIN active'));
}

beforeEach(() => {
  localStorage.clear();
  resetFakeApi();
  fakeApi.listCategories.mockResolvedValue(['Adultos', 'Noticias']);
  useAppStore.setState({
    ...initial,
    language: 'en',
    selectedPlaylistId: 1,
    parentalPin: null,
    parentalUnlocked: false,
    lockedCategories: none,
    reloadList: () => Promise.resolve(),
  });
});

describe('CreatePinForm', () => {
  it('keeps digits only, at most 8, and enables the button from 4 digits in both fields', () => {
    render(<ParentalPanel />);
    type('New PIN', '12a3');
    expect(pinField('New PIN').value).toBe('123');
    type('Repeat PIN', '123');
    expect(createButton().disabled).toBe(true);
    type('New PIN', '123456789');
    expect(pinField('New PIN').value).toBe('12345678');
    expect(createButton().disabled).toBe(true);
    type('Repeat PIN', '1234');
    expect(createButton().disabled).toBe(false);
  });

  it('refuses two different PINs and sets nothing; a new input clears the error', async () => {
    render(<ParentalPanel />);
    type('New PIN', '1234');
    type('Repeat PIN', '4321');
    fireEvent.click(createButton());
    await hashing();
    expect(screen.getByText("PINs don't match.")).toBeTruthy();
    expect(useAppStore.getState().parentalPin).toBeNull();
    expect(localStorage.getItem('iptv.parentalPin')).toBeNull();
    type('Repeat PIN', '1234');
    expect(screen.queryByText("PINs don't match.")).toBeNull();
  });
});

describe('the PIN flows', { timeout: 20_000 }, () => {
  it('sets a PIN with the lock open, closes the lock, and removes the PIN only after the right one', async () => {
    render(<ParentalPanel />);
    await createPin('2468');
    expect(localStorage.getItem('iptv.parentalPin')).toMatch(/^\$pbkdf2-sha256\$/);
    expect(useAppStore.getState().parentalUnlocked).toBe(true);

    fireEvent.click(screen.getByRole('button', { name: 'Lock now' }));
    expect(useAppStore.getState().parentalUnlocked).toBe(false);
    expect(screen.queryByRole('button', { name: 'Lock now' })).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Remove PIN' }));
    expect(screen.getByRole('dialog', { name: 'Confirm your PIN' })).toBeTruthy();
    await enterPin('1111');
    await until(() => screen.queryByText('Wrong PIN.'));
    expect(useAppStore.getState().parentalPin).not.toBeNull();

    await enterPin('2468');
    await until(() => screen.queryByRole('button', { name: 'Create PIN' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(useAppStore.getState().parentalPin).toBeNull();
    expect(localStorage.getItem('iptv.parentalPin')).toBeNull();
  });

  it('changes the PIN by removing it and creating a new one; the locked list stays', async () => {
    render(<ParentalPanel />);
    await createPin('1234');
    await act(settle);
    fireEvent.click(screen.getByRole('button', { name: /Adultos/ }));
    expect(useAppStore.getState().lockedCategories.live).toEqual(['Adultos']);
    fireEvent.click(screen.getByRole('button', { name: 'Remove PIN' }));
    await enterPin('1234');
    await until(() => screen.queryByRole('button', { name: 'Create PIN' }));
    await createPin('98765');
    act(() => useAppStore.getState().relockParental());
    expect(await useAppStore.getState().verifyParentalPin('1234')).toBe(false);
    expect(await useAppStore.getState().verifyParentalPin('98765')).toBe(true);
    expect(useAppStore.getState().lockedCategories.live).toEqual(['Adultos']);
  });
});

describe('LockedCategoriesPanel', { timeout: 20_000 }, () => {
  it('asks for the PIN while the lock is closed; closing the prompt changes nothing, the PIN toggles', async () => {
    render(<ParentalPanel />);
    await createPin('1234');
    act(() => useAppStore.getState().relockParental());
    await act(settle);

    fireEvent.click(screen.getByRole('button', { name: /Noticias/ }));
    expect(screen.getByRole('dialog', { name: 'Enter PIN' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(useAppStore.getState().lockedCategories.live).toEqual([]);

    fireEvent.click(screen.getByRole('button', { name: /Noticias/ }));
    await enterPin('1234');
    await until(() => useAppStore.getState().lockedCategories.live.length === 1);
    expect(useAppStore.getState().lockedCategories.live).toEqual(['Noticias']);
    expect(useAppStore.getState().parentalUnlocked).toBe(true);
    expect(screen.getByRole('button', { name: /Noticias/ }).getAttribute('aria-pressed')).toBe('true');
  });

  it('asks for the categories of the chosen type and shows the empty text on failure', async () => {
    useAppStore.setState({ parentalPin: { form: 'older', text: 'MTIzNA==', pin: '1234' }, parentalUnlocked: true });
    fakeApi.listCategories.mockRejectedValueOnce('db gone');
    render(<ParentalPanel />);
    await act(settle);
    expect(screen.getByText('No categories available.')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'Películas' }));
    await act(settle);
    expect(fakeApi.listCategories).toHaveBeenLastCalledWith(1, 'movie');
    fireEvent.click(screen.getByRole('button', { name: /Adultos/ }));
    expect(useAppStore.getState().lockedCategories).toEqual({ live: [], movie: ['Adultos'], series: [] });
  });
});
