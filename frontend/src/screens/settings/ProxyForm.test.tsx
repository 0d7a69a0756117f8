import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProxyConfig } from '../../api-types';
import { useAppStore } from '../../store';
import { settle } from '../../test/deferred';
import { fakeApi, resetFakeApi } from '../../test/fake-api';
import { ProxyForm } from './ProxyForm';
import { portFromInput, proxyFromAnswer, proxyToSave } from './proxy-form';

vi.mock('../../api', async () => ({ api: (await import('../../test/fake-api')).fakeApi }));

const initial = useAppStore.getState();
const NOTHING_STORED: ProxyConfig = { enabled: false, scheme: '', host: '', port: 0, username: null, password: null };

// A back end that keeps what set_proxy was given and answers it to get_proxy.
function backEnd(start: ProxyConfig) {
  let stored = start;
  fakeApi.getProxy.mockImplementation(() => Promise.resolve({ ...stored }));
  fakeApi.setProxy.mockImplementation((config) => {
    stored = config;
    return Promise.resolve(null);
  });
  return () => stored;
}

async function open() {
  const view = render(<ProxyForm />);
  await act(settle);
  return view;
}

const input = (label: string) => screen.getByLabelText<HTMLInputElement>(label);
const type = (label: string, value: string) => fireEvent.change(input(label), { target: { value } });
const chosen = () => screen.getAllByRole('option', { selected: true }).map((o) => o.textContent);

beforeEach(() => {
  resetFakeApi();
  useAppStore.setState({ ...initial, language: 'en' });
});

describe('the proxy form record', () => {
  it.each([
    ['8o8o', 88],
    ['', 0],
    ['0080', 80],
    ['99999', 99999],
    [' 1 0 8 0 ', 1080],
  ])('reads the port field %j as %d', (text, port) => {
    expect(portFromInput(text)).toBe(port);
  });

  it('fills what an answer lacks from the defaults and keeps its null values', () => {
    expect(proxyFromAnswer({ enabled: true, host: 'h', username: null })).toEqual({
      enabled: true, scheme: 'socks5', host: 'h', port: 1080, username: null, password: null,
    });
    expect(proxyFromAnswer(null).scheme).toBe('socks5');
  });

  it('trims host and user name, keeps the password as typed, sends empty texts as null', () => {
    const form = { enabled: true, scheme: 'http', host: '  10.0.0.1 ', port: 3128, username: '   ', password: ' ' };
    expect(proxyToSave(form)).toEqual({ ...form, host: '10.0.0.1', username: null, password: ' ' });
    expect(proxyToSave({ ...form, username: ' ana ', password: '' })).toMatchObject({ username: 'ana', password: null });
  });
});

describe('ProxyForm', () => {
  it('shows the stored record switched off; switched on, no scheme is chosen and the fields are empty', async () => {
    backEnd(NOTHING_STORED);
    await open();
    expect(chosen()).toEqual(['Disabled (direct connection)']);
    expect(screen.queryByLabelText('Host / IP')).toBeNull();
    fireEvent.click(screen.getByRole('option', { name: 'Proxy enabled' }));
    expect(chosen()).toEqual(['Proxy enabled']);
    expect(input('Host / IP').value).toBe('');
    expect(input('Port').value).toBe('');
    expect(input('Port').placeholder).toBe('1080');
    expect(input('Contraseña (opcional)').type).toBe('password');
  });

  it('falls back to the defaults when the reading fails, and can save them', async () => {
    await open();
    expect(screen.queryByText('Loading…')).toBeNull();
    fireEvent.click(screen.getByRole('option', { name: 'Proxy enabled' }));
    expect(chosen()).toEqual(['Proxy enabled', 'SOCKS5']);
    expect(input('Port').value).toBe('1080');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await act(settle);
    expect(fakeApi.setProxy).toHaveBeenCalledWith({
      enabled: true, scheme: 'socks5', host: '', port: 1080, username: null, password: null,
    });
  });

  it('saves the edited record, shows it as sent, and reads it back on the next opening', async () => {
    const stored = backEnd(NOTHING_STORED);
    const view = await open();
    fireEvent.click(screen.getByRole('option', { name: 'Proxy enabled' }));
    fireEvent.click(screen.getByRole('option', { name: 'SOCKS5 (DNS via proxy)' }));
    type('Host / IP', '  127.0.0.1  ');
    type('Port', '1o08o8');
    expect(input('Port').value).toBe('1088');
    type('Usuario (opcional)', '  ana ');
    type('Contraseña (opcional)', ' s3cret ');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await act(settle);
    const sent = { enabled: true, scheme: 'socks5h', host: '127.0.0.1', port: 1088, username: 'ana', password: ' s3cret ' };
    expect(stored()).toEqual(sent);
    expect(input('Host / IP').value).toBe('127.0.0.1');
    expect(input('Usuario (opcional)').value).toBe('ana');
    expect(screen.getByRole('button', { name: 'Saved ✓' })).toBeTruthy();
    type('Port', '');
    expect(input('Port').value).toBe('');
    expect(screen.getByRole('button', { name: 'Save' })).toBeTruthy();

    view.unmount();
    await open();
    expect(chosen()).toEqual(['Proxy enabled', 'SOCKS5 (DNS via proxy)']);
    expect(input('Port').value).toBe('1088');
    expect(input('Contraseña (opcional)').value).toBe(' s3cret ');
  });

  it('keeps the hidden members when switched off and saved', async () => {
    const stored = backEnd({ enabled: true, scheme: 'http', host: 'p', port: 8080, username: 'u', password: 'pw' });
    await open();
    fireEvent.click(screen.getByRole('option', { name: 'Disabled (direct connection)' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await act(settle);
    expect(stored()).toEqual({ enabled: false, scheme: 'http', host: 'p', port: 8080, username: 'u', password: 'pw' });
  });

  it('keeps what was typed and offers to save again when the back end refuses', async () => {
    backEnd(NOTHING_STORED);
    fakeApi.setProxy.mockRejectedValue('port out of range');
    await open();
    fireEvent.click(screen.getByRole('option', { name: 'Proxy enabled' }));
    type('Host / IP', ' h ');
    type('Port', '70000');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await act(settle);
    expect(input('Host / IP').value).toBe(' h ');
    expect(input('Port').value).toBe('70000');
    expect(screen.getByRole('button', { name: 'Save' })).toBeTruthy();
  });
});
