// The paging of the channel list and the poster grid: a virtualised run of rows in a scrolling
// element that asks for the next page near its end, goes back to the top when the list is another
// one, and follows the keyboard cursor.
import { useVirtualizer } from '@tanstack/react-virtual';
import { useEffect, useRef } from 'react';
import { inBackground } from '../background';
import { useAppStore } from '../store';
import { useListCursor } from './list-cursor';

export interface PagedListOptions {
  itemCount: number;
  // Items per row: 1 for a list.
  columns: number;
  rowHeight: number;
  overscanRows: number;
  // The next page is asked for once one of the last this many rows is rendered.
  pagingRows: number;
  activate: (index: number) => void;
  rowKey?: (row: number) => string;
}

export function usePagedList({ itemCount, columns, rowHeight, overscanRows, pagingRows, activate, rowKey }: PagedListOptions) {
  const loadingList = useAppStore((s) => s.loadingList);
  const listHasMore = useAppStore((s) => s.listHasMore);
  const loadMoreList = useAppStore((s) => s.loadMoreList);
  // Another list: another content type, mode, category, playlist or search.
  const resetKey = useAppStore((s) =>
    JSON.stringify([s.contentType, s.listMode, s.selectedCategory, s.selectedPlaylistId, s.search]),
  );

  const scrollRef = useRef<HTMLDivElement>(null);
  const rows = Math.ceil(itemCount / columns);
  // eslint-disable-next-line react-hooks/incompatible-library -- the virtualiser is read afresh on every render
  const virtualizer = useVirtualizer({
    count: rows,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => rowHeight,
    ...(rowKey ? { getItemKey: rowKey } : {}),
    overscan: overscanRows,
  });
  const virtualRows = virtualizer.getVirtualItems();
  const last = virtualRows.length > 0 ? virtualRows[virtualRows.length - 1]!.index : -1;

  // Also with no row shown: loaded pages whose rows are all hidden still leave more to ask for.
  useEffect(() => {
    if (listHasMore && !loadingList && last >= rows - pagingRows) inBackground(loadMoreList());
  }, [listHasMore, loadingList, last, rows, pagingRows, loadMoreList]);

  const cursor = useListCursor(itemCount, columns, activate, resetKey);

  useEffect(() => {
    scrollRef.current?.scrollTo?.({ top: 0 });
  }, [resetKey]);

  const at = cursor.cursor;
  useEffect(() => {
    if (at !== null) virtualizer.scrollToIndex(Math.floor(at / columns));
  }, [at, columns, virtualizer]);

  return { scrollRef, virtualizer, virtualRows, ...cursor };
}
