// One poster of the grid: the image (or the title), the caption and the favourite heart.
import { memo } from 'react';
import type { FavoriteInput } from '../../api-types';
import { FavoriteButton } from '../../components/FavoriteButton';
import { HidingImage } from '../../components/HidingImage';
import { MarqueeText } from '../../components/MarqueeText';
import { imageUrl } from '../../platform';

const BADGE =
  'absolute top-2 right-2 flex h-9 w-9 items-center justify-center rounded-full bg-black/55 text-white backdrop-blur hover:bg-black/75';

export interface PosterCellProps {
  index: number;
  image: string | null;
  title: string;
  subtitle: string;
  fav: FavoriteInput;
  focused: boolean;
  onClick: (index: number) => void;
}

export const PosterCell = memo(function PosterCell({
  index,
  image,
  title,
  subtitle,
  fav,
  focused,
  onClick,
}: PosterCellProps) {
  const address = imageUrl(image);
  return (
    <div className={`group relative ${focused ? 'rounded-xl ring-2 ring-violet-400' : ''}`}>
      <button type="button" tabIndex={-1} onClick={() => onClick(index)} className="block w-full text-left">
        <div className="relative aspect-[2/3] w-full overflow-hidden rounded-xl border border-white/10 bg-gradient-to-b from-violet-950 to-black">
          {address ? (
            <HidingImage
              src={address}
              loading="lazy"
              className="h-full w-full object-cover transition-transform duration-300 group-hover:scale-105"
            />
          ) : (
            <div className="flex h-full items-center justify-center px-2 text-center text-sm font-semibold text-white/70">
              {title}
            </div>
          )}
        </div>
        <MarqueeText text={title} className="mt-2 h-5 text-sm leading-5 font-medium text-neutral-100" />
        <div className="h-4 truncate text-xs leading-4 text-neutral-500">{subtitle}</div>
      </button>
      <FavoriteButton fav={fav} className={BADGE} />
    </div>
  );
});
