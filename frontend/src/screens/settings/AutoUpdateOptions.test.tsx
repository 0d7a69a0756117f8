import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../store';
import { settle } from '../../test/deferred';
import { installFakeShell, removeFakeShell, type FakeShell } from '../../test/fake-shell';
import { AutoUpdateOptions } from './AutoUpdateOptions';

const initial = useAppStore.getState();
const maybeAutoUpdate = vi.fn(() => Promise.resolve());
const chosen = () => screen.queryAllByRole('option', { selected: true }).map((o) => o.textContent);
const status = () => screen.queryByRole('status')?.textContent ?? null;
const checkButton = () => screen.getByRole('button', { name: 'Check for app updates' });
const offer = { rid: 7, available: true, currentVersion: '1.0.1', version: '1.2.0', date: null, body: null, rawJson: {} };

let shell: FakeShell;
beforeEach(() => {
  localStorage.clear();
  maybeAutoUpdate.mockClear();
  useAppStore.setState({ ...initial, language: 'en', autoUpdateHours: 0, maybeAutoUpdate });
  shell = installFakeShell();
});
afterEach(removeFakeShell);

describe('the refresh interval', () => {
  it('shows no choice for a stored interval outside the list; a choice stores it and checks at once', () => {
    useAppStore.setState({ autoUpdateHours: 3 });
    render(<AutoUpdateOptions />);
    expect(chosen()).toEqual([]);
    fireEvent.click(screen.getByRole('option', { name: 'Every 6 hours' }));
    expect(localStorage.getItem('iptv.autoUpdateHours')).toBe('6');
    expect(useAppStore.getState().autoUpdateHours).toBe(6);
    expect(chosen()).toEqual(['Every 6 hours']);
    expect(maybeAutoUpdate).toHaveBeenCalledOnce();
    fireEvent.click(screen.getByRole('option', { name: 'Disabled' }));
    expect(localStorage.getItem('iptv.autoUpdateHours')).toBe('0');
  });
});

describe('the update check', () => {
  it('says the program is up to date, and in Spanish', async () => {
    useAppStore.setState({ language: 'es' });
    render(<AutoUpdateOptions />);
    expect(status()).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Buscar actualizaciones de la app' }));
    expect(shell.last()).toMatchObject({ type: 'shell', cmd: 'updater.check', args: {} });
    await act(async () => shell.reply(shell.last().id, true, null));
    expect(status()).toBe('Ya tienes la última versión');
  });

  it('shows the offered version while it installs, and the failure text when the install fails', async () => {
    render(<AutoUpdateOptions />);
    fireEvent.click(checkButton());
    await act(async () => shell.reply(shell.last().id, true, offer));
    expect(status()).toBe('1.2.0');
    expect(shell.last()).toMatchObject({ cmd: 'updater.download_and_install', args: { rid: 7 } });
    await act(async () => shell.reply(shell.last().id, false, 'signature mismatch'));
    expect(status()).toBe("Couldn't check for updates. Try again later.");
  });

  it('ignores clicks while a check or an install runs, and takes them again afterwards', async () => {
    render(<AutoUpdateOptions />);
    fireEvent.click(checkButton());
    fireEvent.click(checkButton());
    expect(shell.posted).toHaveLength(1);
    await act(async () => shell.reply(shell.last().id, true, offer));
    fireEvent.click(checkButton());
    expect(shell.posted.map((m) => m.cmd)).toEqual(['updater.check', 'updater.download_and_install']);
    await act(async () => shell.reply(shell.last().id, true, null));
    expect(status()).toBe('1.2.0');

    fireEvent.click(checkButton());
    expect(status()).toBeNull();
    expect(shell.posted).toHaveLength(3);
    await act(async () => shell.reply(shell.last().id, false, 'unreachable'));
    expect(status()).toBe("Couldn't check for updates. Try again later.");
    await act(settle);
  });

  it('keeps ignoring clicks when the settings are closed and opened again during an install, and shows not its outcome', async () => {
    const first = render(<AutoUpdateOptions />);
    fireEvent.click(checkButton());
    await act(async () => shell.reply(shell.last().id, true, offer));
    first.unmount();
    render(<AutoUpdateOptions />);
    expect(status()).toBeNull();
    fireEvent.click(checkButton());
    expect(shell.posted.map((m) => m.cmd)).toEqual(['updater.check', 'updater.download_and_install']);
    await act(async () => shell.reply(shell.last().id, false, 'signature mismatch'));
    expect(status()).toBeNull();
    fireEvent.click(checkButton());
    await act(async () => shell.reply(shell.last().id, true, null));
    expect(status()).toBe("You're on the latest version");
  });

  it.each([
    ['up to date', null],
    ['failed', 'unreachable'],
  ])('starts each opening with no line, after a check that ended %s', async (_, failure) => {
    const first = render(<AutoUpdateOptions />);
    fireEvent.click(checkButton());
    await act(async () => (failure ? shell.reply(shell.last().id, false, failure) : shell.reply(shell.last().id, true, null)));
    expect(status()).not.toBeNull();
    first.unmount();
    render(<AutoUpdateOptions />);
    expect(status()).toBeNull();
  });
});
