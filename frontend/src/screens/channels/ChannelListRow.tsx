// One 52 px row of the channel list: position, logo, name and the favourite heart.
import { memo } from 'react';
import type { ChannelRow } from '../../api-types';
import { FavoriteButton } from '../../components/FavoriteButton';
import { LogoTile } from '../../components/LogoTile';
import { MarqueeText } from '../../components/MarqueeText';
import { favoriteFromChannel } from '../../library/favorites';

// 1 -> "001", 42 -> "042", 1234 -> "1234".
export function formatPosition(position: number): string {
  return String(position).padStart(3, '0');
}

export interface ChannelListRowProps {
  index: number;
  channel: ChannelRow;
  active: boolean;
  focused: boolean;
  onClick: (index: number) => void;
}

export const ChannelListRow = memo(function ChannelListRow({
  index,
  channel,
  active,
  focused,
  onClick,
}: ChannelListRowProps) {
  const frame = focused
    ? 'ring-2 ring-inset ring-violet-400'
    : active
      ? 'ring-1 ring-inset ring-violet-500/40'
      : '';
  return (
    <div
      role="option"
      aria-selected={active}
      className={`group flex h-full items-center rounded-xl pr-1 ${active ? 'bg-violet-600/20' : 'hover:bg-white/[0.04]'} ${frame}`}
    >
      <button
        type="button"
        tabIndex={-1}
        onClick={() => onClick(index)}
        className="flex min-w-0 flex-1 items-center gap-3 px-2.5 py-2 text-left"
      >
        <span className="w-7 shrink-0 text-[11px] text-neutral-600 tabular-nums">{formatPosition(index + 1)}</span>
        <LogoTile src={channel.logo} name={channel.name} />
        <MarqueeText text={channel.name} className="min-w-0 flex-1 text-sm text-neutral-100" />
      </button>
      <FavoriteButton fav={favoriteFromChannel(channel)} />
    </div>
  );
});
