// The live channels of the browser: a virtualised list of fixed 52 px rows that asks for the next
// page near its end and follows a keyboard cursor.
import { usePagedList } from '../../components/paged-list';
import { useTranslate } from '../../i18n';
import { useAppStore } from '../../store';
import { ChannelListRow } from './ChannelListRow';

export const CHANNEL_ROW_HEIGHT = 52;
const OVERSCAN_ROWS = 12;
// The next page is asked for once one of the last this many rows is rendered.
export const PAGING_THRESHOLD = 8;

function ListMessage({ text }: { text: string }) {
  return (
    <div className="flex h-full items-center justify-center px-4 text-center text-sm text-neutral-600">
      {text}
    </div>
  );
}

const activate = (index: number) => {
  const { channels, selectChannel } = useAppStore.getState();
  const row = channels[index];
  if (row) selectChannel(row);
};

export function ChannelList() {
  const t = useTranslate();
  const channels = useAppStore((s) => s.channels);
  const loadingList = useAppStore((s) => s.loadingList);
  const listMode = useAppStore((s) => s.listMode);
  const selectedId = useAppStore((s) => s.selectedChannel?.id ?? null);

  const n = channels.length;
  const { scrollRef, virtualizer, virtualRows, cursor, onKeyDown, onBlur, onItemClick } = usePagedList({
    itemCount: n,
    columns: 1,
    rowHeight: CHANNEL_ROW_HEIGHT,
    overscanRows: OVERSCAN_ROWS,
    pagingRows: PAGING_THRESHOLD,
    activate,
  });

  const title = t(listMode === 'favorites' ? 'nav.favorites' : listMode === 'history' ? 'nav.history' : 'nav.channels');

  let content;
  if (n === 0) {
    const empty = loadingList ? 'common.loading' : listMode === 'favorites' ? 'list.noFavorites' : 'list.noChannels';
    content = <ListMessage text={t(empty)} />;
  } else {
    content = (
      <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
        {virtualRows.map((item) => {
          const channel = channels[item.index]!;
          return (
            // Keyed by place, so that a new list (a search, another category) fills the rows'
            // elements already there instead of building each row again.
            <div
              key={item.index}
              className="absolute top-0 left-0 w-full"
              style={{ height: item.size, transform: `translateY(${item.start}px)` }}
            >
              <ChannelListRow
                index={item.index}
                channel={channel}
                active={channel.id === selectedId}
                focused={item.index === cursor}
                onClick={onItemClick}
              />
            </div>
          );
        })}
      </div>
    );
  }

  return (
    <section className="flex min-w-0 flex-1 flex-col border-x border-white/5 p-3">
      <h2 className="px-2 pb-2 text-[11px] font-semibold tracking-[0.15em] text-neutral-500 uppercase">{title}</h2>
      <div
        ref={scrollRef}
        tabIndex={0}
        role="listbox"
        aria-label={title}
        onKeyDown={onKeyDown}
        onBlur={onBlur}
        // The page-wide focus ring outranks "outline-none": keyboard focus stays visible.
        className="thin-scroll min-h-0 flex-1 overflow-y-auto pr-1 outline-none"
      >
        {content}
      </div>
    </section>
  );
}
