// Movies or series as a virtualised grid of posters, as many columns as the width allows; the next
// page is asked for near the end.
import { Trash2 } from 'lucide-react';
import { useCallback, useLayoutEffect, useMemo, useState } from 'react';
import type { FavoriteInput } from '../../api-types';
import { usePagedList } from '../../components/paged-list';
import { useTranslate } from '../../i18n';
import { favoriteFromChannel, favoriteFromSeries } from '../../library/favorites';
import { useAppFields, useAppStore } from '../../store';
import { inBackground } from '../../background';
import { GRID_GAP, gridGeometry } from './geometry';
import { PosterCell } from './PosterCell';

const OVERSCAN_ROWS = 3;
const PAGING_THRESHOLD_ROWS = 3;

interface GridItem {
  key: number;
  image: string | null;
  title: string;
  // null: the translated fallback of the kind
  subtitle: string | null;
  fav: FavoriteInput;
}

const activate = (index: number) => {
  const { contentType, channels, series, selectChannel, openSeries } = useAppStore.getState();
  if (contentType === 'series') {
    const row = series[index];
    if (row) inBackground(openSeries(row));
  } else {
    const row = channels[index];
    if (row) selectChannel(row);
  }
};

function GridMessage({ text }: { text: string }) {
  return (
    <div className="flex h-full items-center justify-center px-6 text-center text-sm text-neutral-600">
      {text}
    </div>
  );
}

export function PosterGrid() {
  const t = useTranslate();
  const { contentType, channels, series, loadingList, listMode, selectedCategory, clearHistory } =
    useAppFields('contentType', 'channels', 'series', 'loadingList', 'listMode', 'selectedCategory',
      'clearHistory');

  const isSeries = contentType === 'series';
  const items = useMemo<GridItem[]>(
    () =>
      isSeries
        ? series.map((row) => ({
            key: row.id,
            image: row.cover,
            title: row.name,
            subtitle: row.group_title,
            fav: favoriteFromSeries(row),
          }))
        : channels.map((row) => ({
            key: row.id,
            image: row.logo,
            title: row.name,
            subtitle: row.group_title,
            fav: favoriteFromChannel(row),
          })),
    [isSeries, series, channels],
  );
  const fallback = t(isSeries ? 'media.series' : 'media.movie');

  const [width, setWidth] = useState(0);
  const { columns, rowHeight } = gridGeometry(width);
  // A new key function whenever the row height changes makes the virtualiser place every row anew.
  const rowKey = useCallback((row: number) => `${rowHeight}:${row}`, [rowHeight]);
  const { scrollRef, virtualizer, virtualRows, cursor, onKeyDown, onBlur, onItemClick } = usePagedList({
    itemCount: items.length,
    columns,
    rowHeight,
    overscanRows: OVERSCAN_ROWS,
    pagingRows: PAGING_THRESHOLD_ROWS,
    activate,
    rowKey,
  });
  useLayoutEffect(() => {
    const area = scrollRef.current;
    if (!area) return;
    setWidth(area.clientWidth);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setWidth(area.clientWidth));
    observer.observe(area);
    return () => observer.disconnect();
  }, [scrollRef]);

  let title: string;
  if (listMode === 'favorites') title = t('nav.favorites');
  else if (listMode === 'history') title = t('nav.history');
  else if (selectedCategory !== null) title = selectedCategory;
  else title = t(isSeries ? 'list.allSeries' : 'list.allMovies');

  let content;
  if (items.length === 0) {
    const empty = loadingList
      ? 'common.loading'
      : listMode === 'favorites'
        ? 'list.noFavorites'
        : listMode === 'history'
          ? 'list.noHistory'
          : 'list.emptyVod';
    content = <GridMessage text={t(empty)} />;
  } else if (width > 0) {
    content = (
      <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
        {virtualRows.map((row) => (
          <div
            key={row.index}
            className="absolute top-0 left-0 grid w-full"
            style={{
              transform: `translateY(${row.start}px)`,
              gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`,
              columnGap: GRID_GAP,
            }}
          >
            {items.slice(row.index * columns, row.index * columns + columns).map((item, i) => {
              const index = row.index * columns + i;
              return (
                <PosterCell
                  key={item.key}
                  index={index}
                  image={item.image}
                  title={item.title}
                  subtitle={item.subtitle ?? fallback}
                  fav={item.fav}
                  focused={index === cursor}
                  onClick={onItemClick}
                />
              );
            })}
          </div>
        ))}
      </div>
    );
  }

  return (
    <section className="flex min-w-0 flex-1 flex-col">
      <div className="flex items-center justify-between gap-4 px-8 pt-6 pb-3">
        <h2 className="truncate text-2xl font-bold tracking-tight text-white">{title}</h2>
        <div className="flex shrink-0 items-center gap-4">
          {listMode === 'history' && items.length > 0 && (
            <button
              type="button"
              onClick={() => inBackground(clearHistory())}
              className="flex items-center gap-1.5 rounded-md px-2 py-1 text-xs text-neutral-400 hover:bg-white/5 hover:text-white"
            >
              <Trash2 size={14} />
              Limpiar
            </button>
          )}
          <span className="text-xs text-neutral-500">{items.length} resultados</span>
        </div>
      </div>
      <div
        ref={scrollRef}
        tabIndex={0}
        role="grid"
        aria-label={title}
        onKeyDown={onKeyDown}
        onBlur={onBlur}
        // The page-wide focus ring outranks "outline-none": keyboard focus stays visible.
        className="thin-scroll min-h-0 flex-1 overflow-y-auto px-8 pb-6 outline-none"
      >
        {content}
      </div>
    </section>
  );
}
