// The heart that adds an item to the favourites or removes it; its click stays with it.
import { Heart } from 'lucide-react';
import type { FavoriteInput } from '../api-types';
import { useTranslate } from '../i18n';
import { favoriteKey } from '../library/favorites';
import { useAppStore } from '../store';

const DEFAULT_LOOK =
  'flex h-8 w-8 shrink-0 items-center justify-center rounded-md text-neutral-500 hover:bg-white/5 hover:text-white';

export interface FavoriteButtonProps {
  fav: FavoriteInput;
  className?: string;
  size?: number;
}

export function FavoriteButton({ fav, className = DEFAULT_LOOK, size = 16 }: FavoriteButtonProps) {
  const t = useTranslate();
  const key = favoriteKey(fav.content_type, fav.ref);
  const isFavorite = useAppStore((s) => s.favoriteKeys.has(key));
  const toggleFavorite = useAppStore((s) => s.toggleFavorite);
  const label = t(isFavorite ? 'fav.remove' : 'fav.add');
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      className={className}
      onClick={(event) => {
        event.stopPropagation();
        void toggleFavorite(fav);
      }}
    >
      <Heart size={size} className={isFavorite ? 'fill-violet-500 text-violet-500' : undefined} />
    </button>
  );
}
