import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../store';
import { settle } from '../../test/deferred';
import { fakeApi, resetFakeApi } from '../../test/fake-api';
import { SettingsScreen } from './SettingsScreen';

vi.mock('../../api', async () => ({ api: (await import('../../test/fake-api')).fakeApi }));

const initial = useAppStore.getState();
const tiles = () =>
  screen.getAllByRole('button').map((b) => b.textContent).filter((text) => text && !text.includes('diagn'));

beforeEach(() => {
  localStorage.clear();
  resetFakeApi();
  useAppStore.setState({ ...initial, language: 'en', selectedPlaylistId: 1, contentType: 'live', reloadList: () => Promise.resolve() });
});

describe('SettingsScreen', () => {
  it('shows the tiles in both languages and the version line without a shell', async () => {
    const onClose = vi.fn();
    render(<SettingsScreen onClose={onClose} />);
    await act(settle);
    expect(tiles()).toEqual(['Live Categories', 'Movie Categories', 'Series Categories', 'Stream Format', 'Time Format',
      'Auto-update', 'Home Preview', 'Proxy / SOCKS5', 'Parental Control', 'Language']);
    expect(screen.getByText(/^Version/).textContent).toBe('Version ');
    act(() => useAppStore.getState().setLanguage('es'));
    expect(tiles()).toEqual(['Categorías Live', 'Categorías Películas', 'Categorías Series', 'Formato de stream',
      'Formato de hora', 'Actualización auto.', 'Preview en Home', 'Proxy / SOCKS5', 'Control parental', 'Idioma']);
    fireEvent.click(screen.getByRole('button', { name: 'Cerrar' }));
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('opens one tile at a time; Escape closes the dialog only', async () => {
    render(<SettingsScreen onClose={() => undefined} />);
    fireEvent.click(screen.getByRole('button', { name: 'Language' }));
    const dialog = screen.getByRole('dialog', { name: 'Language' });
    fireEvent.click(within(dialog).getByRole('option', { name: 'Español' }));
    expect(localStorage.getItem('iptv.language')).toBe('es');
    expect(screen.getByRole('dialog', { name: 'Idioma' })).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('button', { name: 'Idioma' })).toBeTruthy();
  });

  it('hides all loaded categories, shows them all again, and counts the hidden ones', async () => {
    fakeApi.listCategories.mockResolvedValue(['Cine', 'Deportes']);
    useAppStore.setState({ hiddenCategories: { live: ['Gone'], movie: [], series: [] } });
    render(<SettingsScreen onClose={() => undefined} />);
    fireEvent.click(screen.getByRole('button', { name: 'Live Categories' }));
    expect(screen.getByText('Loading…')).toBeTruthy();
    await act(settle);
    expect(fakeApi.listCategories).toHaveBeenCalledWith(1, 'live');
    expect(screen.getByText('1 hidden.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Hide all' }));
    expect(useAppStore.getState().hiddenCategories.live).toEqual(['Cine', 'Deportes']);
    expect(screen.getByText('2 hidden.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Show all' }));
    expect(useAppStore.getState().hiddenCategories.live).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Deportes' }));
    expect(useAppStore.getState().hiddenCategories.live).toEqual(['Deportes']);
    expect(JSON.parse(localStorage.getItem('iptv.hiddenCategoriesByList') ?? '{}')).toEqual({
      1: { live: ['Deportes'], movie: [], series: [] },
    });
  });

  it('exports the diagnostics report and tells where it went', async () => {
    fakeApi.exportDiagnostics.mockResolvedValue('/data/diagnostics.txt');
    render(<SettingsScreen onClose={() => undefined} />);
    fireEvent.click(screen.getByRole('button', { name: 'Export diagnostics' }));
    await act(settle);
    expect(fakeApi.exportDiagnostics).toHaveBeenCalledWith(expect.stringContaining('language: en'));
    expect(screen.getByRole('status').textContent).toBe('Diagnostics saved to /data/diagnostics.txt');
  });
});
