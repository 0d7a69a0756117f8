import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channelRows } from '../../test/fake-api';
import { useAppStore } from '../../store';
import { ChannelList } from './ChannelList';
import { formatPosition } from './ChannelListRow';

const VIEW_HEIGHT = 520; // ten rows of 52 px
const initial = useAppStore.getState();

function setView() {
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get: () => VIEW_HEIGHT });
  Object.defineProperty(HTMLElement.prototype, 'clientWidth', { configurable: true, get: () => 300 });
}

async function scrollTo(list: HTMLElement, top: number) {
  await act(async () => {
    list.scrollTop = top;
    fireEvent.scroll(list);
  });
}

describe('ChannelList', () => {
  it('sets no outline of its own on the list, so the page-wide focus ring shows on keyboard focus', () => {
    render(<ChannelList />);
    const list = screen.getByRole('listbox', { name: 'Channels' });
    expect(list.style.outline).toBe('');
    expect(list.style.outlineStyle).toBe('');
  });

  const loadMoreList = vi.fn(() => Promise.resolve());
  const selectChannel = vi.fn();
  const toggleFavorite = vi.fn(() => Promise.resolve());

  beforeEach(() => {
    setView();
    useAppStore.setState({
      ...initial,
      language: 'en',
      channels: channelRows(200),
      listHasMore: true,
      loadMoreList,
      selectChannel,
      toggleFavorite,
    });
  });
  afterEach(() => {
    delete (HTMLElement.prototype as { clientHeight?: number }).clientHeight;
    delete (HTMLElement.prototype as { clientWidth?: number }).clientWidth;
    vi.clearAllMocks();
  });

  it('renders only the rows in view and twelve more, and asks for the next page once row 181 shows', async () => {
    render(<ChannelList />);
    const list = screen.getByRole('listbox', { name: 'Channels' });
    expect(screen.getAllByRole('option')).toHaveLength(10 + 12);
    expect(loadMoreList).not.toHaveBeenCalled();
    // Row index 179 is the last one in view.
    await scrollTo(list, 179 * 52 + 52 - VIEW_HEIGHT);
    expect(screen.getAllByRole('option').length).toBeLessThanOrEqual(10 + 2 * 12 + 1);
    expect(loadMoreList).not.toHaveBeenCalled();
    await scrollTo(list, 179 * 52 + 53 - VIEW_HEIGHT);
    expect(loadMoreList).toHaveBeenCalledOnce();
  });

  it('asks for no page at the end of a list that is complete, or while a request runs', async () => {
    useAppStore.setState({ channels: channelRows(150), listHasMore: false });
    const view = render(<ChannelList />);
    await scrollTo(screen.getByRole('listbox'), 150 * 52);
    act(() => useAppStore.setState({ listHasMore: true, loadingList: true }));
    view.rerender(<ChannelList />);
    expect(loadMoreList).not.toHaveBeenCalled();
    act(() => useAppStore.setState({ loadingList: false }));
    expect(loadMoreList).toHaveBeenCalledOnce();
  });

  it('keeps asking while the loaded pages show no row at all', () => {
    useAppStore.setState({ channels: [], listHasMore: true });
    render(<ChannelList />);
    expect(loadMoreList).toHaveBeenCalledOnce();
  });

  it.each([
    ['all', false, 'No channels. Add a playlist with the + button.'],
    ['history', false, 'No channels. Add a playlist with the + button.'],
    ['favorites', false, 'No favorites here yet. Tap the heart to save.'],
    ['all', true, 'Loading…'],
  ] as const)('an empty list in the mode %s (loading: %s) says %s', (listMode, loadingList, text) => {
    useAppStore.setState({ channels: [], listHasMore: false, listMode, loadingList });
    render(<ChannelList />);
    expect(screen.getByText(text)).toBeTruthy();
  });

  it('selects a clicked row, and the heart toggles the favourite without selecting', () => {
    render(<ChannelList />);
    const [first] = screen.getAllByRole('option');
    fireEvent.click(first!.querySelector('button')!);
    expect(selectChannel).toHaveBeenCalledWith(useAppStore.getState().channels[0]);
    fireEvent.click(screen.getAllByRole('button', { name: 'Add to favorites' })[1]!);
    expect(toggleFavorite).toHaveBeenCalledWith(expect.objectContaining({ ref: 'http://s/live/1.m3u8' }));
    expect(selectChannel).toHaveBeenCalledOnce();
  });

  it('selects the row under the keyboard cursor with Enter', () => {
    render(<ChannelList />);
    const list = screen.getByRole('listbox');
    fireEvent.keyDown(list, { key: 'ArrowDown' });
    fireEvent.keyDown(list, { key: 'ArrowDown' });
    fireEvent.keyDown(list, { key: 'Enter' });
    expect(selectChannel).toHaveBeenCalledWith(useAppStore.getState().channels[1]);
  });

  it.each([
    [1, '001'],
    [42, '042'],
    [1234, '1234'],
  ])('writes position %i as %s', (position, text) => {
    expect(formatPosition(position)).toBe(text);
  });
});
